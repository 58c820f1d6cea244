#include "search/search_index.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

#include <sqlite3.h>

#include "book/entry_name.h"
#include "book/entry_type.h"
#include "platform/base/ascii.h"
#include "platform/base/crc32.h"
#include "platform/base/utf8.h"
#include "platform/error.h"

namespace vellumo {
namespace {

// Bumped whenever the tables or the tokenizer change, so an older reader refuses an index
// it would misread instead of returning wrong pages. 2: CJK text a token a character, and
// Arabic folded (the "vellumo" tokenizer below), where 1 had unicode61 alone.
constexpr int kFormatVersion = 2;
// Indexes of format 1 (books packed before 2) are still read, tokenized by their own
// rules: they search as they always did.
constexpr int kWordsFormatVersion = 1;

// The tables, as the writer creates them and as open() accepts them, text for text.
// The text column comes first: FTS5 writes a column marker (two bytes) before every
// position list that is not in column 0, and nearly all of them are in the text.
// contentless and columnsize=0: the book holds the text and the token counts are kept
// in one block (search_meta 'lengths'), so the index holds postings and little else.
constexpr std::string_view kMetaTable =
    "CREATE TABLE search_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID";
constexpr std::string_view kPageTable =
    "CREATE TABLE page(id INTEGER PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL)";
// The tokenizer each format names.
constexpr std::string_view kTokenizerOfFormat[] = {"", "unicode61 remove_diacritics 2", "vellumo"};
std::string FtsTable(int format) {
    return "CREATE VIRTUAL TABLE page_fts USING fts5(body, title, content='', columnsize=0,\n"
           "    tokenize='" +
           std::string(kTokenizerOfFormat[format]) + "', detail=full)";
}
// The tables FTS5 makes for page_fts, as it writes them into the schema.
constexpr std::string_view kFtsShadowTables[][2] = {
    {"page_fts_data", "CREATE TABLE 'page_fts_data'(id INTEGER PRIMARY KEY, block BLOB)"},
    {"page_fts_idx", "CREATE TABLE 'page_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) "
                     "WITHOUT ROWID"},
    {"page_fts_config", "CREATE TABLE 'page_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID"},
};
// FTS5's own format, the one row of page_fts_config.
constexpr int kFtsVersion = 4;

enum Column { kBody = 0, kTitle = 1, kColumns = 2 };
// bm25 with the usual constants; a title word weighs as much as ten in the text.
constexpr double kWeights[kColumns] = {1.0, 10.0};
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

constexpr std::size_t kTextCacheSize = 256; // pages, about 3 KB of text each
constexpr std::size_t kSnippetTokens = 14;
constexpr std::size_t kSnippetLead = 3; // words shown before the first match
// At most this much text before the first match: a snippet of long words still shows
// the match.
constexpr std::size_t kSnippetLeadCharacters = 100;
constexpr std::string_view kEllipsis = "\u2026";

// SQL over an index from a book: the longest statement this code or FTS5 prepares, or
// the schema holds, is a few hundred bytes, the widest table has 4 columns, no statement
// is compound or nests expressions deeply, and nothing is attached. A value can be no
// longer than the index that stores it (only a computed one could be), so that is the
// longest allowed, though never less than a query may need.
constexpr int kMaxSqlLength = 4096;
constexpr int kMaxColumns = 16;
constexpr int kMaxCompoundSelect = 2;
constexpr int kMaxExpressionDepth = 32;
constexpr int kMaxFunctionArguments = 8;
constexpr std::size_t kMinValueLength = 1024 * 1024;

using Clock = std::chrono::steady_clock;

// Text cut to at most `characters` characters, "…" last when cut.
std::string Capped(std::string_view text, std::size_t characters) {
    const std::string_view kept = Utf8Prefix(text, characters);
    if (kept.size() == text.size()) {
        return std::string(text);
    }
    return std::string(Utf8Prefix(kept, characters - 1)).append(kEllipsis);
}

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Resets a statement when a step is done, so it holds no read lock between searches.
struct StmtReset {
    sqlite3_stmt* s;
    ~StmtReset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

[[noreturn]] void Fail(sqlite3* db, ErrorCode code, std::string_view what) {
    // SQLite's message can quote the index (a table's name): never much of it.
    throw Error(code, std::string(what) + ": " +
                          MakeValidUtf8(Utf8Prefix(db != nullptr ? sqlite3_errmsg(db) : "?", 200)));
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(db, ErrorCode::Failed, "search index");
    }
}

Stmt Prepare(sqlite3* db, const char* sql, ErrorCode code) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        Fail(db, code, "search index");
    }
    return Stmt(s);
}

// SQLite and FTS5 count bytes in int: a text past 2 GiB is taken up to there.
int ClampedSize(std::string_view text) {
    return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

void BindText(sqlite3_stmt* s, int i, std::string_view text) {
    sqlite3_bind_text(s, i, text.data(), ClampedSize(text), SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p != nullptr ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                        : std::string();
}

// The bytes of the space that text[pos] starts, or 0: ASCII spaces, and the ideographic
// space that Japanese and Chinese input methods type between words.
constexpr std::string_view kIdeographicSpace = "\u3000";
std::size_t SpaceAt(std::string_view text, std::size_t pos) {
    if (IsAsciiSpace(text[pos])) {
        return 1;
    }
    return text.substr(pos).starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

// --- Tokens ---
//
// unicode61 finds the words of alphabetic text, folds their case and removes the
// diacritics of Latin letters. Around it, this tokenizer handles two kinds of text that
// unicode61 alone leaves unsearchable:
//
// - Chinese, Japanese and Korean write no space between words, so unicode61 took a whole
//   run of their characters for one word, found only by a query for the whole run. Here
//   each CJK character is a token, and a word of several characters is the phrase of its
//   characters: found wherever it stands in a run, and only with its characters in that
//   order. Where space or punctuation stands next to a CJK character, a break token takes
//   a position, so that such a phrase never matches across it (京大 is not in 東京、大阪).
//   One token a character costs the least index of the ways that find every word (pairs
//   of characters cost 1.7 times as much, and a query of one character would have to
//   merge every pair it starts); see bench/search.
// - Arabic: unicode61 ends a word at each vowel mark, so a vowelled word fell apart into
//   letters. The marks are kept inside the word and removed, with the tatweel, and hamza
//   on alef is folded as Latin diacritics are. A word written with the article ("the",
//   ال, alone or after و ب ف ك, or as لل) is indexed without it too, at the same
//   position, so that كتاب finds الكتاب and والكتاب; only documents get the extra forms,
//   so الكتاب still finds the word with the article only.
//
// Text with neither (Latin, Cyrillic, Greek...) gives unicode61's tokens unchanged.

using TokenCallback = int (*)(void* ctx, int flags, const char* token, int size, int start,
                              int end);

enum class TokenRules {
    kWords,              // unicode61 alone: indexes of format 1
    kWordsAndCharacters, // with the CJK and Arabic handling above: format 2
};

// Characters written without spaces between words: CJK ideographs, kana, Hangul, their
// iteration marks and the ideographic zero. Not their punctuation, which ends a run.
constexpr std::pair<char32_t, char32_t> kCjkRanges[] = {
    {0x1100, 0x11FF}, {0x3005, 0x3007}, {0x3021, 0x3029},   {0x3031, 0x3035},   {0x303B, 0x303C},
    {0x3041, 0x3096}, {0x3099, 0x309A}, {0x309D, 0x309F},   {0x30A1, 0x30FA},   {0x30FC, 0x30FF},
    {0x3105, 0x312F}, {0x3131, 0x318E}, {0x31A0, 0x31BF},   {0x31F0, 0x31FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},   {0xD7B0, 0xD7FF},   {0xF900, 0xFAFF},
    {0xFF66, 0xFF9F}, {0xFFA0, 0xFFDC}, {0x1B000, 0x1B16F}, {0x20000, 0x323AF},
};

bool IsCjk(char32_t c) {
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3041 && c <= 0x3096) ||
        (c >= 0x30A1 && c <= 0x30FA) || (c >= 0xAC00 && c <= 0xD7A3)) {
        return true; // most of them: ideographs, kana, Hangul syllables
    }
    const auto* it = std::upper_bound(std::begin(kCjkRanges), std::end(kCjkRanges), c,
                                      [](char32_t v, const auto& r) { return v < r.first; });
    return it != std::begin(kCjkRanges) && c <= (it - 1)->second;
}

// The bytes of a voicing mark written after a kana as a character of its own (U+3099,
// U+309A, and the half-width U+FF9E, U+FF9F), part of the kana; 0 when text[pos] starts
// none.
std::size_t KanaMarkAt(std::string_view text, std::size_t pos) {
    if (text.size() - pos < 3) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const bool full = p[0] == 0xE3 && p[1] == 0x82 && (p[2] == 0x99 || p[2] == 0x9A);
    const bool half = p[0] == 0xEF && p[1] == 0xBE && (p[2] == 0x9E || p[2] == 0x9F);
    return full || half ? 3 : 0;
}

// The code point of the character of three or four bytes at text[pos], or 0 for
// anything else (a shorter character, a damaged one, one from U+0800 to U+0FFF): every
// CJK character is one of the others. Decoded here rather than by DecodeUtf8Char, as
// this runs for every character of a CJK text.
struct WideChar {
    char32_t code_point = 0;
    std::size_t length = 0;
};
WideChar WideCharAt(std::string_view text, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const auto follows = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (p[0] < 0xE1) {
        return {};
    }
    if (p[0] <= 0xEF) {
        if (left < 3 || !follows(p[1]) || !follows(p[2])) {
            return {};
        }
        return {static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
    }
    if (left < 4 || !follows(p[1]) || !follows(p[2]) || !follows(p[3])) {
        return {};
    }
    const auto c = static_cast<char32_t>((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 |
                                         (p[2] & 0x3F) << 6 | (p[3] & 0x3F));
    return c >= 0x10000 && c <= 0x10FFFF ? WideChar{c, 4} : WideChar{}; // not overlong
}

// The bytes of the CJK character that text[pos] starts, with the marks that belong to
// it; 0 when text[pos] starts no CJK character.
std::size_t CjkCharacterAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || static_cast<unsigned char>(text[pos]) < 0xE1) {
        return 0;
    }
    const WideChar c = WideCharAt(text, pos);
    if (c.length == 0 || !IsCjk(c.code_point)) {
        return 0;
    }
    std::size_t end = pos + c.length;
    while (const std::size_t mark = KanaMarkAt(text, end)) {
        end += mark;
    }
    return end - pos;
}

// Arabic vowel marks and the other marks set over or under its letters, which unicode61
// takes for the end of a word: given to it as word characters, then removed.
constexpr std::pair<char32_t, char32_t> kArabicMarks[] = {
    {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC},
    {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
};

bool IsArabicMark(char32_t c) {
    return std::any_of(std::begin(kArabicMarks), std::end(kArabicMarks),
                       [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// Whether the text has an Arabic letter or a CJK character in it, and so needs more than
// unicode61. Latin, Greek and Cyrillic letters have no byte from 0xD8 up.
bool NeedsOwnRules(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b >= 0xD8 && (b <= 0xDB || CjkCharacterAt(text, pos) > 0)) {
            return true;
        }
    }
    return false;
}

bool HasArabic(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char b) {
        const auto u = static_cast<unsigned char>(b);
        return u >= 0xD8 && u <= 0xDB; // U+0600 to U+06FF
    });
}

// The word as searched: marks and tatweel removed, alef, waw and yeh with hamza (and
// alef wasla) as the plain letters.
void FoldArabic(std::string_view token, std::string& out) {
    out.clear();
    for (std::size_t pos = 0; pos < token.size();) {
        const Utf8Char c = DecodeUtf8Char(token, pos);
        const std::string_view bytes = token.substr(pos, c.length);
        pos += c.length;
        const char32_t cp = c.code_point;
        if (cp == 0x0640 || IsArabicMark(cp)) {
            continue;
        }
        switch (cp) {
        case 0x0622:
        case 0x0623:
        case 0x0625:
        case 0x0671:
            AppendUtf8(out, 0x0627);
            break;
        case 0x0624:
            AppendUtf8(out, 0x0648);
            break;
        case 0x0626:
            AppendUtf8(out, 0x064A);
            break;
        default:
            out.append(bytes);
        }
    }
}

constexpr std::string_view kArticle = "\u0627\u0644";         // ال
constexpr std::string_view kArticleAfterLam = "\u0644\u0644"; // لل: ل then ال, alef elided
constexpr std::string_view kProclitics[] = {"\u0648", "\u0628", "\u0641", "\u0643"}; // و ب ف ك
// A shorter rest is more often a word of its own than a noun (الله is not له).
constexpr std::size_t kMinArticleRest = 3;

// The forms of a folded Arabic word without its article: none, the bare word, or (after a
// proclitic) the word with the article and the bare word.
std::vector<std::string> WithoutArticle(std::string_view word) {
    std::string_view rest;
    bool proclitic = false;
    if (word.starts_with(kArticle)) {
        rest = word.substr(kArticle.size());
    } else if (word.starts_with(kArticleAfterLam)) {
        rest = word.substr(kArticleAfterLam.size());
        proclitic = true;
    } else {
        for (const std::string_view p : kProclitics) {
            if (word.starts_with(p) && word.substr(p.size()).starts_with(kArticle)) {
                rest = word.substr(p.size() + kArticle.size());
                proclitic = true;
            }
        }
    }
    if (Utf8CharCount(rest) < kMinArticleRest) {
        return {};
    }
    std::vector<std::string> forms;
    if (proclitic) {
        forms.push_back(std::string(kArticle).append(rest));
    }
    forms.emplace_back(rest);
    return forms;
}

// Taken by the space or punctuation between a CJK character and the token next to it,
// so that a phrase (any word of two characters) does not match across it. A byte no
// word holds, so no query can ask for it but as the same break.
constexpr std::string_view kBreakToken = "\x01";

// One tokenization: unicode61's tokens and the CJK characters, each in its place.
struct TokenRun {
    TokenRun(std::string_view t, void* c, TokenCallback e, bool q)
        : text(t), ctx(c), emit(e), query(q) {}
    std::string_view text;
    void* ctx;
    TokenCallback emit;
    bool query;
    std::size_t base = 0; // where the text given to unicode61 starts
    std::string folded;   // an Arabic word
    // The token sent last: where it ends, and whether it was a CJK character.
    std::size_t last_end = 0;
    bool any = false, last_cjk = false;

    int send(int flags, std::string_view token, std::size_t start, std::size_t end) {
        return emit(ctx, flags, token.data(), static_cast<int>(token.size()),
                    static_cast<int>(start), static_cast<int>(end));
    }
    // Sends a token in its place, after a break if it needs one.
    int next(std::string_view token, std::size_t start, std::size_t end, bool cjk) {
        if (any && (cjk || last_cjk) && start > last_end) {
            if (const int rc = send(0, kBreakToken, last_end, start); rc != SQLITE_OK) {
                return rc;
            }
        }
        any = true;
        last_cjk = cjk;
        last_end = end;
        return send(0, token, start, end);
    }
    int word(const char* token, int size, int start, int end) {
        const std::string_view t(token, static_cast<std::size_t>(size));
        const std::size_t from = base + static_cast<std::size_t>(start);
        const std::size_t to = base + static_cast<std::size_t>(end);
        if (!HasArabic(t)) {
            return next(t, from, to, false);
        }
        FoldArabic(t, folded);
        if (folded.empty()) { // marks alone
            return SQLITE_OK;
        }
        if (const int rc = next(folded, from, to, false); rc != SQLITE_OK || query) {
            return rc;
        }
        for (const std::string& form : WithoutArticle(folded)) {
            if (const int rc = send(FTS5_TOKEN_COLOCATED, form, from, to); rc != SQLITE_OK) {
                return rc;
            }
        }
        return SQLITE_OK;
    }
};

class Tokenizer {
    struct Key {
        explicit Key() = default;
    }; // made only by create()

public:
    // nullptr when unicode61 refuses its options.
    static std::unique_ptr<Tokenizer> create(const fts5_tokenizer& unicode61, void* user_data,
                                             TokenRules rules) {
        std::string marks;
        for (const auto& [first, last] : kArabicMarks) {
            for (char32_t c = first; c <= last; ++c) {
                AppendUtf8(marks, c);
            }
        }
        const char* words_args[] = {"remove_diacritics", "2"};
        const char* marks_args[] = {"remove_diacritics", "2", "tokenchars", marks.c_str()};
        const bool words = rules == TokenRules::kWords;
        Fts5Tokenizer* instance = nullptr;
        if (unicode61.xCreate(user_data, words ? words_args : marks_args, words ? 2 : 4,
                              &instance) != SQLITE_OK) {
            return nullptr;
        }
        return std::make_unique<Tokenizer>(Key{}, unicode61, instance, rules);
    }
    Tokenizer(Key, const fts5_tokenizer& unicode61, Fts5Tokenizer* instance, TokenRules rules)
        : unicode61_(unicode61), instance_(instance), rules_(rules) {}
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;
    ~Tokenizer() { unicode61_.xDelete(instance_); }

    TokenRules rules() const { return rules_; }

    int tokenize(void* ctx, bool query, std::string_view text, TokenCallback emit) {
        const int reason = query ? FTS5_TOKENIZE_QUERY : FTS5_TOKENIZE_DOCUMENT;
        if (rules_ == TokenRules::kWords) {
            return unicode61_.xTokenize(instance_, ctx, reason, text.data(), ClampedSize(text),
                                        emit);
        }
        text = text.substr(0, static_cast<std::size_t>(ClampedSize(text)));
        if (!NeedsOwnRules(text)) {
            // unicode61's own tokens (the Arabic marks it is told of are not in the text),
            // without a detour per token: most pages of most books.
            return unicode61_.xTokenize(instance_, ctx, reason, text.data(),
                                        static_cast<int>(text.size()), emit);
        }
        TokenRun run(text, ctx, emit, query);
        const auto words = [&](std::size_t from, std::size_t to) {
            if (from == to) {
                return SQLITE_OK;
            }
            run.base = from;
            const std::string_view part = text.substr(from, to - from);
            return unicode61_.xTokenize(
                instance_, &run, reason, part.data(), static_cast<int>(part.size()),
                [](void* r, int, const char* token, int size, int start, int end) {
                    return static_cast<TokenRun*>(r)->word(token, size, start, end);
                });
        };
        // unicode61 for the text up to a run of CJK characters, then a token for each of
        // them, and so on.
        std::size_t words_from = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t n = CjkCharacterAt(text, pos);
            if (n == 0) {
                ++pos; // a byte at a time: no character has a byte from 0xE1 up inside it
                continue;
            }
            if (const int rc = words(words_from, pos); rc != SQLITE_OK) {
                return rc;
            }
            do {
                if (const int rc = run.next(text.substr(pos, n), pos, pos + n, true);
                    rc != SQLITE_OK) {
                    return rc;
                }
                pos += n;
            } while ((n = CjkCharacterAt(text, pos)) > 0);
            words_from = pos;
        }
        return words(words_from, text.size());
    }

private:
    fts5_tokenizer unicode61_;
    Fts5Tokenizer* instance_;
    TokenRules rules_;
};

// unicode61 as FTS5 hands it out, for the tokenizer registered over it.
struct Unicode61 {
    fts5_tokenizer api;
    void* user_data;
};

// The tokenizer the index's table names (format 2 on): documents as above; a query is
// only ever one that SearchIndex::Impl::translate wrote, its tokens already made by the
// same rules and separated by spaces, so it is split at the spaces and nothing else.
constexpr const char* kTokenizerName = "vellumo";

void RegisterTokenizer(sqlite3* db, fts5_api* api, const Unicode61& unicode61) {
    fts5_tokenizer ours{};
    ours.xCreate = [](void* user_data, const char**, int args, Fts5Tokenizer** out) {
        if (args != 0) {
            return SQLITE_ERROR; // a table that asks for options is not one this code made
        }
        const auto* u = static_cast<const Unicode61*>(user_data);
        std::unique_ptr<Tokenizer> t =
            Tokenizer::create(u->api, u->user_data, TokenRules::kWordsAndCharacters);
        *out = reinterpret_cast<Fts5Tokenizer*>(t.release());
        return *out != nullptr ? SQLITE_OK : SQLITE_ERROR;
    };
    ours.xDelete = [](Fts5Tokenizer* t) {
        std::unique_ptr<Tokenizer>(reinterpret_cast<Tokenizer*>(t));
    };
    ours.xTokenize = [](Fts5Tokenizer* t, void* ctx, int flags, const char* text, int size,
                        TokenCallback emit) {
        const std::string_view all(text, static_cast<std::size_t>(std::max(size, 0)));
        if ((flags & FTS5_TOKENIZE_QUERY) == 0) {
            return reinterpret_cast<Tokenizer*>(t)->tokenize(ctx, false, all, emit);
        }
        for (std::size_t pos = 0; pos < all.size();) {
            const std::size_t end = std::min(all.find(' ', pos), all.size());
            if (end > pos) {
                if (const int rc = emit(ctx, 0, all.data() + pos, static_cast<int>(end - pos),
                                        static_cast<int>(pos), static_cast<int>(end));
                    rc != SQLITE_OK) {
                    return rc;
                }
            }
            pos = end + 1;
        }
        return SQLITE_OK;
    };
    auto owned = std::make_unique<Unicode61>(unicode61);
    if (api->xCreateTokenizer(api, kTokenizerName, owned.get(), &ours, [](void* p) {
            std::unique_ptr<Unicode61>(static_cast<Unicode61*>(p));
        }) != SQLITE_OK) {
        Fail(db, ErrorCode::Failed, "search index: the tokenizer");
    }
    owned.release(); // FTS5's now, freed with the connection
}

// A part of what was typed: a quoted phrase or a run of other characters.
struct Chunk {
    std::string_view text;
    bool phrase = false;
};

std::vector<Chunk> SplitTyped(std::string_view typed) {
    std::vector<Chunk> chunks;
    std::size_t pos = 0;
    while (pos < typed.size()) {
        if (const std::size_t space = SpaceAt(typed, pos)) {
            pos += space;
        } else if (typed[pos] == '"') {
            const std::size_t end = typed.find('"', pos + 1);
            chunks.push_back({typed.substr(pos + 1, end - pos - 1), true});
            pos = end + 1;
        } else {
            const std::size_t start = pos;
            while (pos < typed.size() && SpaceAt(typed, pos) == 0 && typed[pos] != '"') {
                ++pos;
            }
            chunks.push_back({typed.substr(start, pos - start), false});
        }
    }
    return chunks;
}

// One FTS5 phrase of a query: its tokens, the last one matched as a prefix or whole.
struct QueryPhrase {
    std::vector<std::string> tokens;
    bool prefix = false;
};

struct QueryPlan {
    std::string fts; // the FTS5 query; empty when there is nothing to search for
    std::vector<QueryPhrase> phrases;
};

// A token of a page's text, as the index saw it, and where it lies in the text. The
// tokens of a text keep their folded bytes in one string, not a string each.
struct TextToken {
    std::size_t folded_at = 0, folded_size = 0;
    std::size_t start = 0, end = 0;
};

// Another form of a token at the same position (an Arabic word's without its article).
struct TokenForm {
    std::size_t token; // index in the token list
    std::string folded;
};

struct TokenSink {
    std::vector<std::string>* words = nullptr;
    std::vector<TextToken>* tokens = nullptr;
    std::string* folded = nullptr;           // with tokens: their folded bytes
    std::vector<TokenForm>* forms = nullptr; // with tokens: their other forms, in order
    std::uint32_t count = 0;
};

int OnToken(void* ctx, int flags, const char* token, int size, int start, int end) {
    auto* sink = static_cast<TokenSink*>(ctx);
    const std::string_view t(token, static_cast<std::size_t>(size));
    if ((flags & FTS5_TOKEN_COLOCATED) != 0) {
        if (sink->forms != nullptr && sink->tokens != nullptr && !sink->tokens->empty()) {
            sink->forms->push_back({sink->tokens->size() - 1, std::string(t)});
        }
        return SQLITE_OK;
    }
    ++sink->count;
    if (sink->words != nullptr) {
        sink->words->emplace_back(t);
    }
    if (sink->tokens != nullptr) {
        sink->tokens->push_back({sink->folded->size(), t.size(), static_cast<std::size_t>(start),
                                 static_cast<std::size_t>(end)});
        sink->folded->append(t);
    }
    return SQLITE_OK;
}

// Ranked hits, worst on top, so the heap keeps the best `limit` seen.
struct Ranked {
    double score = 0;
    std::int64_t id = 0;
};
bool Better(const Ranked& a, const Ranked& b) {
    return a.score > b.score || (a.score == b.score && a.id < b.id);
}

} // namespace

struct SearchIndex::Impl {
    Db db;
    PageSource pages;
    Stmt page_by_id;
    Stmt match;
    Stmt insert_page;
    Stmt insert_text;
    Unicode61 unicode61{};
    std::unique_ptr<Tokenizer> tokenizer; // the index's own rules, for queries and snippets
    // Token counts of each page's text and title, by rowid - 1; and their means.
    std::vector<std::uint32_t> lengths;
    double average[kColumns] = {1, 1};

    // The text of the pages most recently shown in results, newest first: typing a
    // word shows the same pages keystroke after keystroke, and parsing them is most of
    // a search's time.
    struct CachedText {
        std::int64_t id;
        std::string text;
    };
    std::list<CachedText> texts;
    std::unordered_map<std::int64_t, std::list<CachedText>::iterator> text_of;

    // The search under way, for the rank function.
    const QueryPlan* plan = nullptr;
    const SearchCancel* cancel = nullptr;
    // What SQLite may spend on the work under way (open, or a search), and whether it
    // ran past it; a search's budget is zero (none) on an index this code built.
    std::optional<Clock::time_point> deadline;
    bool timed_out = false;
    std::chrono::milliseconds search_budget{0};
    std::vector<TextToken> scratch;
    std::string scratch_folded;
    std::vector<TokenForm> scratch_forms;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void connect();
    void limit(std::size_t index_size);
    void check_tables(int& format);
    void check_contents(int format);
    void prepare_queries(ErrorCode code);
    void set_lengths(std::vector<std::uint32_t> counts);
    std::uint32_t tokenize(std::string_view text, int reason, TokenSink& sink);
    QueryPlan translate(std::string_view typed);
    SearchResults run(const QueryPlan& plan, const SearchOptions& options);
    void make_snippet(std::string_view text, const QueryPlan& plan, SearchHit& hit);
    const std::string* page_text(std::int64_t id, const std::string& name);
};

namespace {

struct RankStats {
    std::vector<double> idf; // per phrase
};

int CountRow(const Fts5ExtensionApi*, Fts5Context*, void* count) {
    ++*static_cast<sqlite3_int64*>(count);
    return SQLITE_OK;
}

// bm25 over our own token counts (FTS5's would look each row's sizes up in a table). The
// inverse document frequency of an exact phrase is counted once per query; a prefix
// phrase would need its whole merge run again, so it takes the others' mean instead (all
// hits contain it, so it only weighs it against the other words). A query of one phrase
// needs none: it would scale every score alike, at the cost of running the phrase again
// (a whole query's work for a CJK word, a phrase of characters).
void Rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int,
          sqlite3_value**) {
    const auto* impl = static_cast<const SearchIndex::Impl*>(api->xUserData(fts));
    auto* stats = static_cast<RankStats*>(api->xGetAuxdata(fts, 0));
    const int phrases = api->xPhraseCount(fts);
    if (stats == nullptr) {
        auto fresh = std::make_unique<RankStats>();
        sqlite3_int64 rows = 0;
        api->xRowCount(fts, &rows);
        fresh->idf.assign(static_cast<std::size_t>(phrases), -1.0);
        double sum = 0;
        int exact = 0;
        for (int p = 0; p < phrases; ++p) {
            const bool prefix = impl->plan != nullptr &&
                                static_cast<std::size_t>(p) < impl->plan->phrases.size() &&
                                impl->plan->phrases[static_cast<std::size_t>(p)].prefix;
            if (prefix || phrases == 1) {
                continue;
            }
            sqlite3_int64 hits = 0;
            const int rc = api->xQueryPhrase(fts, p, &hits, CountRow);
            if (rc != SQLITE_OK) {
                sqlite3_result_error_code(ctx, rc);
                return;
            }
            const double n = static_cast<double>(hits), total = static_cast<double>(rows);
            const double idf = std::max(1e-6, std::log((total - n + 0.5) / (n + 0.5)));
            fresh->idf[static_cast<std::size_t>(p)] = idf;
            sum += idf;
            ++exact;
        }
        for (double& idf : fresh->idf) {
            if (idf < 0) {
                idf = exact > 0 ? sum / exact : 1.0;
            }
        }
        stats = fresh.get();
        const int rc = api->xSetAuxdata(fts, fresh.release(), [](void* p) {
            std::unique_ptr<RankStats>(static_cast<RankStats*>(p));
        });
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
    }
    const sqlite3_int64 row = api->xRowid(fts);
    double length[kColumns] = {impl->average[kBody], impl->average[kTitle]};
    if (row >= 1 && static_cast<std::size_t>(row) * 2 <= impl->lengths.size()) {
        length[kBody] = impl->lengths[static_cast<std::size_t>(row - 1) * 2];
        length[kTitle] = impl->lengths[static_cast<std::size_t>(row - 1) * 2 + 1];
    }
    double score = 0;
    for (int p = 0; p < phrases; ++p) {
        double tf[kColumns] = {0, 0};
        Fts5PhraseIter it;
        int column = 0, offset = 0;
        for (api->xPhraseFirst(fts, p, &it, &column, &offset); column >= 0;
             api->xPhraseNext(fts, &it, &column, &offset)) {
            if (column < kColumns) {
                tf[column] += 1;
            }
        }
        for (int c = 0; c < kColumns; ++c) {
            if (tf[c] > 0) {
                const double norm = kK1 * (1 - kB + kB * length[c] / impl->average[c]);
                score += stats->idf[static_cast<std::size_t>(p)] * kWeights[c] * tf[c] * (kK1 + 1) /
                         (tf[c] + norm);
            }
        }
    }
    sqlite3_result_double(ctx, score);
}

int OnProgress(void* arg) {
    auto* impl = static_cast<SearchIndex::Impl*>(arg);
    if (impl->cancel != nullptr && impl->cancel->cancelled()) {
        return 1;
    }
    if (impl->deadline && Clock::now() > *impl->deadline) {
        impl->timed_out = true;
        return 1;
    }
    return 0;
}

// SQLite's work watched while it lasts: a cancel, and a budget (none when zero), checked
// every 1000 steps.
class Watch {
public:
    Watch(SearchIndex::Impl& impl, const SearchCancel* cancel, std::chrono::milliseconds budget)
        : impl_(impl) {
        impl_.cancel = cancel;
        impl_.timed_out = false;
        if (budget.count() > 0) {
            impl_.deadline = Clock::now() + budget;
        }
        sqlite3_progress_handler(impl_.db.get(), 1000, OnProgress, &impl_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() {
        sqlite3_progress_handler(impl_.db.get(), 0, nullptr, nullptr);
        impl_.cancel = nullptr;
        impl_.deadline.reset();
    }

private:
    SearchIndex::Impl& impl_;
};

} // namespace

void SearchIndex::Impl::connect() {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.reset(raw);
    if (rc != SQLITE_OK) {
        Fail(raw, ErrorCode::Failed, "search index");
    }
    // The index comes from a book: its schema gets no say in what runs. No view and no
    // trigger of it can run at all (SQLite 3.31 on; Debian 12 has 3.40).
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    // FTS5 is the one module an index uses: fts3/4, rtree, the vocabulary and JSON tables
    // and the rest are not there to reach.
    const char* keep[] = {"fts5", nullptr};
    sqlite3_drop_modules(raw, keep);
    Exec(raw, "PRAGMA temp_store=MEMORY");

    fts5_api* api = nullptr;
    {
        Stmt get_api = Prepare(raw, "SELECT fts5(?1)", ErrorCode::Failed);
        sqlite3_bind_pointer(get_api.get(), 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(get_api.get());
    }
    if (api == nullptr ||
        api->xFindTokenizer(api, "unicode61", &unicode61.user_data, &unicode61.api) != SQLITE_OK) {
        throw Error(ErrorCode::Failed, "search index: SQLite has no FTS5 unicode61 tokenizer");
    }
    tokenizer =
        Tokenizer::create(unicode61.api, unicode61.user_data, TokenRules::kWordsAndCharacters);
    if (!tokenizer) {
        throw Error(ErrorCode::Failed, "search index: the tokenizer refuses its options");
    }
    RegisterTokenizer(raw, api, unicode61);
    if (api->xCreateFunction(api, "vellumo_rank", this, Rank, nullptr) != SQLITE_OK) {
        Fail(raw, ErrorCode::Failed, "search index");
    }
}

void SearchIndex::Impl::prepare_queries(ErrorCode code) {
    sqlite3* raw = db.get();
    page_by_id = Prepare(raw, "SELECT name, title FROM page WHERE id = ?1", code);
    // Every matching row once, in rowid order: counted and ranked in one pass.
    match = Prepare(
        raw, "SELECT rowid, vellumo_rank(page_fts) FROM page_fts WHERE page_fts MATCH ?1", code);
}

void SearchIndex::Impl::set_lengths(std::vector<std::uint32_t> counts) {
    lengths = std::move(counts);
    const std::size_t pages = lengths.size() / 2;
    for (int c = 0; c < kColumns; ++c) {
        double sum = 0;
        for (std::size_t i = 0; i < pages; ++i) {
            sum += lengths[i * 2 + static_cast<std::size_t>(c)];
        }
        average[c] = pages > 0 && sum > 0 ? sum / static_cast<double>(pages) : 1.0;
    }
}

std::uint32_t SearchIndex::Impl::tokenize(std::string_view text, int reason, TokenSink& sink) {
    sink.count = 0;
    tokenizer->tokenize(&sink, reason == FTS5_TOKENIZE_QUERY, text, OnToken);
    return sink.count;
}

QueryPlan SearchIndex::Impl::translate(std::string_view typed) {
    if (typed.size() > kMaxTypedBytes) {
        std::size_t cut = kMaxTypedBytes;
        while (cut > 0 && (static_cast<unsigned char>(typed[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a character
        }
        typed = typed.substr(0, cut);
    }
    std::string text = MakeValidUtf8(typed);
    // An unbalanced quote is a stray character, not the start of a phrase.
    if (std::count(text.begin(), text.end(), '"') % 2 != 0) {
        std::replace(text.begin(), text.end(), '"', ' ');
    }
    const std::vector<Chunk> chunks = SplitTyped(text);
    // Still typing the last word: the input ends inside it.
    const bool open_end = !text.empty() && !IsAsciiSpace(text.back()) && text.back() != '"' &&
                          !text.ends_with(kIdeographicSpace);
    const bool characters = tokenizer->rules() == TokenRules::kWordsAndCharacters;
    QueryPlan plan;
    for (std::size_t i = 0; i < chunks.size() && plan.phrases.size() < kMaxQueryPhrases; ++i) {
        QueryPhrase phrase;
        TokenSink sink{&phrase.tokens, nullptr};
        tokenize(chunks[i].text, FTS5_TOKENIZE_QUERY, sink);
        if (phrase.tokens.empty()) {
            continue;
        }
        const std::string& last = phrase.tokens.back();
        // A CJK character is a whole token: as a prefix it would match itself alone, only
        // more slowly.
        if (!chunks[i].phrase && !(characters && CjkCharacterAt(last, 0) > 0)) {
            phrase.prefix =
                chunks[i].text.ends_with('*') || // asked for with a '*'
                (i + 1 == chunks.size() && open_end && Utf8CharCount(last) >= kMinPrefixCharacters);
        }
        plan.fts.append(plan.fts.empty() ? "\"" : " \"");
        // Tokens hold only letters, digits and the like, never a quote: quoting them
        // makes each chunk one FTS5 string that cannot be read as an operator.
        for (std::size_t w = 0; w < phrase.tokens.size(); ++w) {
            plan.fts.append(w == 0 ? "" : " ").append(phrase.tokens[w]);
        }
        plan.fts.append(phrase.prefix ? "\"*" : "\"");
        plan.phrases.push_back(std::move(phrase));
    }
    return plan;
}

const std::string* SearchIndex::Impl::page_text(std::int64_t id, const std::string& name) {
    if (const auto it = text_of.find(id); it != text_of.end()) {
        texts.splice(texts.begin(), texts, it->second);
        return &it->second->text;
    }
    // A page the book does not have (a source that disagrees with the index) has no
    // snippet; the hit stays.
    const std::optional<Bytes> bytes = pages ? pages(name) : std::nullopt;
    if (!bytes) {
        return nullptr;
    }
    texts.push_front({id, ParseHtmlPage(*bytes, name).text});
    text_of[id] = texts.begin();
    if (texts.size() > kTextCacheSize) {
        text_of.erase(texts.back().id);
        texts.pop_back();
    }
    return &texts.front().text;
}

// A few words around the place where most of the query's phrases meet, with the phrase
// matches marked; the same tokenizer as the index decides what a word is.
void SearchIndex::Impl::make_snippet(std::string_view text, const QueryPlan& plan, SearchHit& hit) {
    scratch.clear();
    scratch_folded.clear();
    scratch_forms.clear();
    TokenSink sink{nullptr, &scratch, &scratch_folded, &scratch_forms};
    tokenize(text, FTS5_TOKENIZE_DOCUMENT, sink);
    const std::vector<TextToken>& tokens = scratch;
    const std::string_view folded = scratch_folded;
    const std::vector<TokenForm>& forms = scratch_forms;
    if (tokens.empty()) {
        return;
    }
    struct Span {
        std::size_t first, last, phrase;
    };
    std::vector<Span> spans;
    for (std::size_t p = 0; p < plan.phrases.size(); ++p) {
        const QueryPhrase& phrase = plan.phrases[p];
        const std::size_t n = phrase.tokens.size();
        for (std::size_t i = 0; i + n <= tokens.size(); ++i) {
            bool same = true;
            for (std::size_t j = 0; j < n && same; ++j) {
                const std::string& want = phrase.tokens[j];
                const bool prefix = phrase.prefix && j + 1 == n;
                const auto matches = [&](std::string_view have) {
                    if (have.empty() || have[0] != want[0]) {
                        return false; // most tokens, before a call to compare the rest
                    }
                    return prefix ? have.starts_with(want) : have == want;
                };
                const TextToken& token = tokens[i + j];
                same = matches(folded.substr(token.folded_at, token.folded_size));
                if (!same && !forms.empty()) {
                    auto form = std::lower_bound(
                        forms.begin(), forms.end(), i + j,
                        [](const TokenForm& f, std::size_t token) { return f.token < token; });
                    for (; !same && form != forms.end() && form->token == i + j; ++form) {
                        same = matches(form->folded);
                    }
                }
            }
            if (same) {
                spans.push_back({i, i + n - 1, p});
            }
        }
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first < b.first; });

    // The window that shows the most different phrases, then the most matches.
    std::size_t best_start = 0, best_score = 0;
    for (const Span& anchor : spans) {
        std::size_t start = anchor.first > kSnippetLead ? anchor.first - kSnippetLead : 0;
        if (tokens.size() > kSnippetTokens) {
            start = std::min(start, tokens.size() - kSnippetTokens);
        } else {
            start = 0;
        }
        const std::size_t end = start + kSnippetTokens;
        std::vector<bool> seen(plan.phrases.size());
        std::size_t distinct = 0, count = 0;
        for (const Span& s : spans) {
            if (s.first >= start && s.last < end) {
                ++count;
                distinct += seen[s.phrase] ? 0 : 1;
                seen[s.phrase] = true;
            }
        }
        const std::size_t score = distinct * 1000 + count;
        if (score > best_score) {
            best_score = score;
            best_start = start;
        }
    }
    const std::size_t last = std::min(best_start + kSnippetTokens, tokens.size()) - 1;
    const auto shown = [&](const Span& s) { return s.first >= best_start && s.last <= last; };
    std::size_t from = best_start == 0 ? 0 : tokens[best_start].start;
    std::size_t to = last + 1 == tokens.size() ? text.size() : tokens[last].end;
    // Words of any length (a page may hold one of megabytes): a little text before the
    // first match, and no more than a snippet's characters in all, "…" at both ends.
    if (const auto first = std::find_if(spans.begin(), spans.end(), shown); first != spans.end()) {
        const std::string_view lead = text.substr(from, tokens[first->first].start - from);
        const std::size_t lead_characters = Utf8CharCount(lead);
        if (lead_characters > kSnippetLeadCharacters) {
            from += Utf8Prefix(lead, lead_characters - kSnippetLeadCharacters).size();
        }
    }
    to = from + Utf8Prefix(text.substr(from, to - from), kMaxSnippetCharacters - 2).size();
    if (from > 0) {
        hit.snippet.append(kEllipsis);
    }
    const std::size_t base = hit.snippet.size();
    hit.snippet.append(text.substr(from, to - from));
    if (to < text.size()) {
        hit.snippet.append(kEllipsis);
    }
    std::size_t covered = 0; // matches do not overlap: a later one starting inside is dropped
    for (const Span& s : spans) {
        const std::size_t start = tokens[s.first].start;
        if (!shown(s) || start < from || start >= to) {
            continue;
        }
        const std::size_t begin = base + start - from;
        if (!hit.matches.empty() && begin < covered) {
            continue;
        }
        const std::size_t length = std::min(tokens[s.last].end, to) - start;
        hit.matches.push_back({begin, length});
        covered = begin + length;
    }
}

SearchResults SearchIndex::Impl::run(const QueryPlan& query, const SearchOptions& options) {
    SearchResults results;
    if (query.fts.empty() || options.limit == 0) {
        return results;
    }
    const auto cancelled = [&] { return options.cancel != nullptr && options.cancel->cancelled(); };
    const auto stop = [&] {
        results = {};
        results.cancelled = true;
        return results;
    };
    if (cancelled()) {
        return stop();
    }
    plan = &query;
    struct Unplan {
        Impl* impl;
        ~Unplan() { impl->plan = nullptr; }
    } unplan{this};
    const Watch watch(*this, options.cancel, search_budget);
    const auto failed = [&](const char* what) {
        if (timed_out) {
            throw Error(ErrorCode::BadPackage, "search index: a search took longer than " +
                                                   std::to_string(search_budget.count()) + " ms");
        }
        Fail(db.get(), ErrorCode::BadPackage, what);
    };

    std::vector<Ranked> heap; // the best so far, the worst of them at the front
    const auto worse_first = [](const Ranked& a, const Ranked& b) { return Better(a, b); };
    {
        sqlite3_stmt* s = match.get();
        StmtReset reset{s};
        BindText(s, 1, query.fts);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (cancelled()) {
                return stop();
            }
            ++results.total;
            const Ranked r{sqlite3_column_double(s, 1), sqlite3_column_int64(s, 0)};
            if (heap.size() < options.limit) {
                heap.push_back(r);
                std::push_heap(heap.begin(), heap.end(), worse_first);
            } else if (Better(r, heap.front())) {
                std::pop_heap(heap.begin(), heap.end(), worse_first);
                heap.back() = r;
                std::push_heap(heap.begin(), heap.end(), worse_first);
            }
        }
        if (rc != SQLITE_DONE) {
            if (cancelled()) {
                return stop();
            }
            failed("search index");
        }
    }
    std::sort(heap.begin(), heap.end(), Better);

    results.hits.reserve(heap.size());
    for (const Ranked& r : heap) {
        if (cancelled()) {
            return stop();
        }
        SearchHit hit;
        {
            StmtReset reset{page_by_id.get()};
            sqlite3_bind_int64(page_by_id.get(), 1, r.id);
            if (sqlite3_step(page_by_id.get()) != SQLITE_ROW) {
                if (cancelled()) {
                    return stop();
                }
                failed("search index: a page is missing");
            }
            hit.name = ColumnText(page_by_id.get(), 0);
            hit.title = Capped(ColumnText(page_by_id.get(), 1), kMaxTitleCharacters);
        }
        if (options.snippets) {
            if (const std::string* text = page_text(r.id, hit.name)) {
                make_snippet(*text, query, hit);
            }
        }
        results.hits.push_back(std::move(hit));
    }
    return results;
}

std::string SearchHit::bracketed_snippet() const {
    std::string out;
    std::size_t pos = 0;
    for (const TextRange& m : matches) {
        out.append(snippet, pos, m.offset - pos).append("[");
        out.append(snippet, m.offset, m.length).append("]");
        pos = m.offset + m.length;
    }
    out.append(snippet, pos);
    return out;
}

SearchIndex::SearchIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SearchIndex::SearchIndex(SearchIndex&&) noexcept = default;
SearchIndex& SearchIndex::operator=(SearchIndex&&) noexcept = default;
SearchIndex::~SearchIndex() = default;

namespace {

[[noreturn]] void Refuse(std::string_view why) {
    throw Error(ErrorCode::BadPackage, "search index: " + std::string(why));
}

// Steps a statement to its end, a row at a time.
template <typename Row> void EachRow(sqlite3* db, sqlite3_stmt* s, Row&& row) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        row();
    }
    if (rc != SQLITE_DONE) {
        Fail(db, ErrorCode::BadPackage, "search index");
    }
}

bool IsInteger(sqlite3_stmt* s, int i, sqlite3_int64 value) {
    return sqlite3_column_type(s, i) == SQLITE_INTEGER && sqlite3_column_int64(s, i) == value;
}

} // namespace

void SearchIndex::Impl::limit(std::size_t index_size) {
    sqlite3* raw = db.get();
    const auto longest = std::clamp<std::size_t>(index_size, kMinValueLength, INT_MAX);
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, static_cast<int>(longest));
    sqlite3_limit(raw, SQLITE_LIMIT_SQL_LENGTH, kMaxSqlLength);
    sqlite3_limit(raw, SQLITE_LIMIT_COLUMN, kMaxColumns);
    sqlite3_limit(raw, SQLITE_LIMIT_COMPOUND_SELECT, kMaxCompoundSelect);
    sqlite3_limit(raw, SQLITE_LIMIT_EXPR_DEPTH, kMaxExpressionDepth);
    sqlite3_limit(raw, SQLITE_LIMIT_FUNCTION_ARG, kMaxFunctionArguments);
    sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(raw, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
}

// The schema, row for row (the order aside), as the writer of one of the formats makes
// it; which one says how to read the rest.
void SearchIndex::Impl::check_tables(int& format) {
    using Row = std::array<std::string, 3>; // type, name and table, CREATE text
    sqlite3* raw = db.get();
    const Stmt rows =
        Prepare(raw, "SELECT type, name, tbl_name, sql FROM sqlite_schema", ErrorCode::BadPackage);
    std::vector<Row> found;
    EachRow(raw, rows.get(), [&] {
        if (found.size() > std::size(kFtsShadowTables) + 3) {
            Refuse("it holds tables this reader does not write");
        }
        const std::string name = ColumnText(rows.get(), 1);
        found.push_back({ColumnText(rows.get(), 0),
                         name == ColumnText(rows.get(), 2) ? name : std::string(),
                         ColumnText(rows.get(), 3)});
    });
    std::sort(found.begin(), found.end());
    for (const int candidate : {kFormatVersion, kWordsFormatVersion}) {
        std::vector<Row> wanted = {{"table", "search_meta", std::string(kMetaTable)},
                                   {"table", "page", std::string(kPageTable)},
                                   {"table", "page_fts", FtsTable(candidate)}};
        for (const auto& [name, sql] : kFtsShadowTables) {
            wanted.push_back({"table", std::string(name), std::string(sql)});
        }
        std::sort(wanted.begin(), wanted.end());
        if (found == wanted) {
            format = candidate;
            return;
        }
    }
    Refuse("its tables are not the ones this reader writes");
}

// What the tables hold beyond the postings: FTS5's format alone in its configuration
// (no rank function, no option), the format and the token counts, and one row a page,
// numbered from 1, each naming a page of the book.
void SearchIndex::Impl::check_contents(int format) {
    sqlite3* raw = db.get();
    {
        const Stmt config = Prepare(raw, "SELECT k, v FROM page_fts_config", ErrorCode::BadPackage);
        int rows = 0;
        EachRow(raw, config.get(), [&] {
            if (++rows > 1 || ColumnText(config.get(), 0) != "version" ||
                !IsInteger(config.get(), 1, kFtsVersion)) {
                Refuse("its full-text table is configured as this reader never does");
            }
        });
        if (rows != 1) {
            Refuse("its full-text table has no format");
        }
    }
    std::optional<std::vector<std::uint32_t>> counts;
    {
        const Stmt meta = Prepare(raw, "SELECT key, value FROM search_meta", ErrorCode::BadPackage);
        bool has_format = false;
        sqlite3_stmt* m = meta.get();
        EachRow(raw, m, [&] {
            const std::string key = ColumnText(m, 0);
            if (key == "format" && !has_format) {
                if (!IsInteger(m, 1, format)) {
                    Refuse("not of a format this reader knows");
                }
                has_format = true;
            } else if (key == "lengths" && !counts) {
                const int type = sqlite3_column_type(m, 1);
                const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(m, 1));
                const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m, 1));
                if ((type != SQLITE_BLOB && type != SQLITE_NULL) || size % 8 != 0) {
                    Refuse("the token counts are damaged");
                }
                const LeReader reader(Bytes(blob, blob == nullptr ? 0 : size));
                counts.emplace(reader.size() / 4);
                for (std::size_t i = 0; i < counts->size(); ++i) {
                    (*counts)[i] = *reader.u32(i * 4);
                }
            } else {
                Refuse("its settings are not the ones this reader writes");
            }
        });
        if (!has_format) {
            Refuse("not of a format this reader knows");
        }
        if (!counts) {
            Refuse("the token counts are missing");
        }
    }
    {
        const Stmt rows =
            Prepare(raw, "SELECT id, name FROM page ORDER BY id", ErrorCode::BadPackage);
        sqlite3_stmt* r = rows.get();
        sqlite3_int64 id = 0;
        EachRow(raw, r, [&] {
            ++id;
            if (!IsInteger(r, 0, id) || static_cast<std::size_t>(id) > counts->size() / 2) {
                Refuse("its pages are not numbered as this reader numbers them");
            }
            // Never the name itself in the message: it is the book's text, not ours.
            if (sqlite3_column_type(r, 1) != SQLITE_TEXT) { // asked before the text converts it
                Refuse("page " + std::to_string(id) + " has no name");
            }
            const std::string name = ColumnText(r, 1);
            if (BookFileNameFault(name) || !IsPageName(name) || (pages && !pages(name))) {
                Refuse("page " + std::to_string(id) + " names no page of the book");
            }
        });
        if (static_cast<std::size_t>(id) != counts->size() / 2) {
            Refuse("its token counts are not those of its pages");
        }
    }
    set_lengths(std::move(*counts));
}

SearchIndex SearchIndex::open(Bytes index, PageSource pages, std::uint32_t check,
                              const SearchCancel* cancel, SearchBudgets budgets) {
    if (index.size() < 512) {
        Refuse("too short to be one");
    }
    // Before SQLite reads a byte of it.
    if (check != 0 && Crc32(index) != check) {
        Refuse("its bytes are not those the book was packed with");
    }
    auto impl = std::make_unique<Impl>();
    impl->connect();
    impl->limit(index.size());
    impl->pages = std::move(pages);
    sqlite3* db = impl->db.get();
    // READONLY: SQLite refuses every write to these bytes, so the const_cast never turns
    // into a write to the mapping; without RESIZEABLE and FREEONCLOSE it neither
    // reallocates nor frees them.
    const int rc =
        sqlite3_deserialize(db, "main", const_cast<std::uint8_t*>(index.data()),
                            static_cast<sqlite3_int64>(index.size()),
                            static_cast<sqlite3_int64>(index.size()), SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) {
        Fail(db, ErrorCode::BadPackage, "search index");
    }
    // Pages are read where they lie instead of being copied into SQLite's cache.
    const std::string mmap = "PRAGMA mmap_size=" + std::to_string(index.size());
    Exec(db, mmap.c_str());
    Exec(db, "PRAGMA query_only=1; PRAGMA cell_size_check=ON");
    {
        const Watch watch(*impl, cancel, budgets.open);
        try {
            int format = 0;
            impl->check_tables(format);
            if (check == 0) {
                const Stmt quick = Prepare(db, "PRAGMA quick_check(1)", ErrorCode::BadPackage);
                if (sqlite3_step(quick.get()) != SQLITE_ROW || ColumnText(quick.get(), 0) != "ok") {
                    Refuse("it is damaged");
                }
            }
            if (format == kWordsFormatVersion) {
                impl->tokenizer = Tokenizer::create(impl->unicode61.api, impl->unicode61.user_data,
                                                    TokenRules::kWords);
                if (!impl->tokenizer) {
                    throw Error(ErrorCode::Failed,
                                "search index: the tokenizer refuses its options");
                }
            }
            impl->check_contents(format);
            impl->prepare_queries(ErrorCode::BadPackage);
        } catch (const Error&) {
            if (cancel != nullptr && cancel->cancelled()) {
                throw Error(ErrorCode::Failed, "search index: opening it was cancelled");
            }
            if (impl->timed_out) {
                Refuse("it took longer than " + std::to_string(budgets.open.count()) +
                       " ms to open");
            }
            throw;
        }
    }
    impl->search_budget = budgets.search;
    return SearchIndex(std::move(impl));
}

SearchResults SearchIndex::search(std::string_view typed, const SearchOptions& options) {
    return impl_->run(impl_->translate(typed), options);
}

std::string SearchIndex::fts_query(std::string_view typed) {
    return impl_->translate(typed).fts;
}

std::size_t SearchIndex::page_count() {
    return impl_->lengths.size() / 2;
}

std::size_t SearchIndex::cache_bytes() {
    int used = 0, highest = 0;
    sqlite3_db_status(impl_->db.get(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return static_cast<std::size_t>(std::max(used, 0));
}

void SearchIndex::release_page_texts() {
    impl_->text_of.clear();
    impl_->texts.clear();
}

// --- Writing ---

SearchIndexBuilder::SearchIndexBuilder() : impl_(std::make_unique<SearchIndex::Impl>()) {
    impl_->connect();
    sqlite3* db = impl_->db.get();
    // The page size is fixed before the first table; 4 KiB suits FTS5's 4050-byte leaves.
    Exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    const std::string tables = std::string(kMetaTable) + ";\n" + std::string(kPageTable) + ";\n" +
                               FtsTable(kFormatVersion) + ";";
    Exec(db, tables.c_str());
    const std::string meta =
        "INSERT INTO search_meta VALUES('format', " + std::to_string(kFormatVersion) + ")";
    Exec(db, meta.c_str());
    Exec(db, "BEGIN");
    impl_->insert_page =
        Prepare(db, "INSERT INTO page(id, name, title) VALUES(?1, ?2, ?3)", ErrorCode::Failed);
    impl_->insert_text = Prepare(db, "INSERT INTO page_fts(rowid, body, title) VALUES(?1, ?2, ?3)",
                                 ErrorCode::Failed);
}

SearchIndexBuilder::SearchIndexBuilder(SearchIndexBuilder&&) noexcept = default;
SearchIndexBuilder& SearchIndexBuilder::operator=(SearchIndexBuilder&&) noexcept = default;
SearchIndexBuilder::~SearchIndexBuilder() = default;

void SearchIndexBuilder::add(std::string_view name, std::string_view full_title,
                             std::string_view text) {
    const std::string title = Capped(full_title, kMaxTitleCharacters);
    sqlite3* db = impl_->db.get();
    const auto id = static_cast<sqlite3_int64>(pages_ + 1);
    const auto insert = [&](sqlite3_stmt* s, std::string_view second, std::string_view third) {
        StmtReset reset{s};
        sqlite3_bind_int64(s, 1, id);
        BindText(s, 2, second);
        BindText(s, 3, third);
        if (sqlite3_step(s) != SQLITE_DONE) {
            Fail(db, ErrorCode::Failed, "search index");
        }
    };
    insert(impl_->insert_page.get(), name, title);
    insert(impl_->insert_text.get(), text, title);
    TokenSink sink;
    counts_.push_back(impl_->tokenize(text, FTS5_TOKENIZE_DOCUMENT, sink));
    counts_.push_back(impl_->tokenize(title, FTS5_TOKENIZE_DOCUMENT, sink));
    ++pages_;
    text_bytes_ += title.size() + text.size();
}

void SearchIndexBuilder::commit() {
    sqlite3* db = impl_->db.get();
    impl_->insert_page.reset();
    impl_->insert_text.reset();
    std::vector<std::uint8_t> blob;
    LeWriter writer(blob);
    for (std::uint32_t n : counts_) {
        writer.u32(n);
    }
    {
        Stmt s = Prepare(db, "INSERT INTO search_meta VALUES('lengths', ?1)", ErrorCode::Failed);
        sqlite3_bind_blob(s.get(), 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        if (sqlite3_step(s.get()) != SQLITE_DONE) {
            Fail(db, ErrorCode::Failed, "search index");
        }
    }
    impl_->set_lengths(std::move(counts_));
    // One segment of merged postings: the smallest index and the fastest queries.
    Exec(db, "INSERT INTO page_fts(page_fts) VALUES('optimize')");
    Exec(db, "COMMIT");
}

std::vector<std::uint8_t> SearchIndexBuilder::finish() && {
    commit();
    sqlite3* db = impl_->db.get();
    // Rewrites the file in order with no free pages, so the bytes depend only on the
    // pages added.
    Exec(db, "VACUUM");
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    if (bytes == nullptr) {
        Fail(db, ErrorCode::Failed, "search index");
    }
    std::vector<std::uint8_t> out(bytes, bytes + size);
    sqlite3_free(bytes);
    impl_.reset();
    return out;
}

SearchIndex SearchIndexBuilder::open(PageSource pages) && {
    commit();
    impl_->pages = std::move(pages);
    Exec(impl_->db.get(), "PRAGMA query_only=1");
    impl_->prepare_queries(ErrorCode::Failed);
    return SearchIndex(std::move(impl_));
}

} // namespace vellumo
