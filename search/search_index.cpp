#include "search/search_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <sqlite3.h>

#include "platform/base/utf8.h"
#include "platform/error.h"

namespace vellumo {
namespace {

// Bumped whenever the tables or the tokenizer change, so an older reader refuses an index
// it would misread instead of returning wrong pages.
constexpr int kFormatVersion = 1;

// The table the FTS5 index reads its text from, served by this code from the book (see
// PageTextModule); it is never stored.
constexpr const char* kPageTextTable = "vellumo_page_text";

constexpr const char* kSchema = R"sql(
CREATE TABLE search_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE page(id INTEGER PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL);
CREATE VIRTUAL TABLE page_fts USING fts5(body, title, content='vellumo_page_text',
    tokenize='unicode61 remove_diacritics 2', detail=full);
INSERT INTO page_fts(page_fts, rank) VALUES('rank', 'bm25(1.0, 10.0)');
)sql";

// Markers snippet() puts around matches; control characters never occur in page text
// (ParseHtmlPage turns them into spaces), so they cannot be confused with it.
constexpr char kMatchOpen = '\x02';
constexpr char kMatchClose = '\x03';
constexpr int kSnippetTokens = 14;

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
    throw Error(code, std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "?"));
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

void BindText(sqlite3_stmt* s, int i, std::string_view text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p != nullptr ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                        : std::string();
}

} // namespace

struct SearchIndex::Impl {
    Db db;
    PageSource pages;
    Stmt page_by_id;
    Stmt match;
    Stmt match_rank_only;
    Stmt count;
    Stmt insert_page;
    Stmt insert_text;
    fts5_tokenizer tokenizer{};
    Fts5Tokenizer* tokenizer_instance = nullptr;
    const SearchCancel* cancel = nullptr;

    // The page the content table serves last, kept for the lookups of one hit.
    std::int64_t cached_id = -1;
    std::string cached_title, cached_text;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (tokenizer_instance != nullptr) {
            tokenizer.xDelete(tokenizer_instance);
        }
    }

    void connect();
    void prepare_queries(ErrorCode code);
    bool load_page(std::int64_t id);
    std::vector<std::string> tokens(std::string_view text);
    std::string translate(std::string_view typed);
    SearchResults run(const std::string& query, const SearchOptions& options);
};

namespace {

// --- The content table: an eponymous virtual table that serves (body, title) of a page
// by rowid, from the book through the page source. FTS5 reads it only for snippets.

struct PageTextCursor {
    sqlite3_vtab_cursor base{};
    bool eof = true;
    std::int64_t id = 0;
};

struct PageTextTable {
    sqlite3_vtab base{};
    SearchIndex::Impl* impl = nullptr;
};

int PageTextConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(body TEXT, title TEXT)");
    if (rc != SQLITE_OK) {
        return rc;
    }
    auto* table = static_cast<PageTextTable*>(sqlite3_malloc(sizeof(PageTextTable)));
    if (table == nullptr) {
        return SQLITE_NOMEM;
    }
    new (table) PageTextTable{};
    table->impl = static_cast<SearchIndex::Impl*>(aux);
    *out = &table->base;
    return SQLITE_OK;
}

int PageTextDisconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int PageTextBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
    }
    // Only lookups by rowid are served; a full scan sees no rows.
    info->idxNum = 0;
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int PageTextOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* cursor = static_cast<PageTextCursor*>(sqlite3_malloc(sizeof(PageTextCursor)));
    if (cursor == nullptr) {
        return SQLITE_NOMEM;
    }
    new (cursor) PageTextCursor{};
    *out = &cursor->base;
    return SQLITE_OK;
}

int PageTextClose(sqlite3_vtab_cursor* cursor) {
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int PageTextFilter(sqlite3_vtab_cursor* base, int idx_num, const char*, int argc,
                   sqlite3_value** argv) {
    auto* cursor = reinterpret_cast<PageTextCursor*>(base);
    auto* table = reinterpret_cast<PageTextTable*>(base->pVtab);
    cursor->eof = true;
    if (idx_num != 1 || argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER) {
        return SQLITE_OK;
    }
    cursor->id = sqlite3_value_int64(argv[0]);
    try {
        cursor->eof = !table->impl->load_page(cursor->id);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception&) {
        // A page that cannot be read has no snippet; the search goes on.
        cursor->eof = true;
    }
    return SQLITE_OK;
}

int PageTextNext(sqlite3_vtab_cursor* base) {
    reinterpret_cast<PageTextCursor*>(base)->eof = true;
    return SQLITE_OK;
}

int PageTextEof(sqlite3_vtab_cursor* base) {
    return reinterpret_cast<PageTextCursor*>(base)->eof;
}

int PageTextColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column) {
    const auto* impl = reinterpret_cast<PageTextTable*>(base->pVtab)->impl;
    const std::string& text = column == 0 ? impl->cached_text : impl->cached_title;
    sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return SQLITE_OK;
}

int PageTextRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = reinterpret_cast<PageTextCursor*>(base)->id;
    return SQLITE_OK;
}

const sqlite3_module kPageTextModule = {
    /* iVersion */ 0,
    /* xCreate */ nullptr, // eponymous only: it exists on every connection, in no schema
    /* xConnect */ PageTextConnect,
    /* xBestIndex */ PageTextBestIndex,
    /* xDisconnect */ PageTextDisconnect,
    /* xDestroy */ nullptr,
    /* xOpen */ PageTextOpen,
    /* xClose */ PageTextClose,
    /* xFilter */ PageTextFilter,
    /* xNext */ PageTextNext,
    /* xEof */ PageTextEof,
    /* xColumn */ PageTextColumn,
    /* xRowid */ PageTextRowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

int OnProgress(void* arg) {
    const auto* impl = static_cast<const SearchIndex::Impl*>(arg);
    return impl->cancel != nullptr && impl->cancel->cancelled() ? 1 : 0;
}

struct TokenSink {
    std::vector<std::string>* out;
};

int OnToken(void* ctx, int flags, const char* token, int size, int, int) {
    if ((flags & FTS5_TOKEN_COLOCATED) == 0) {
        static_cast<TokenSink*>(ctx)->out->emplace_back(token, static_cast<std::size_t>(size));
    }
    return SQLITE_OK;
}

// A part of what was typed: a quoted phrase or a run of other characters.
struct Chunk {
    std::string_view text;
    bool phrase = false;
};

std::vector<Chunk> SplitTyped(std::string_view typed, std::string& storage) {
    // An unbalanced quote is a stray character, not the start of a phrase.
    const bool balanced = std::count(typed.begin(), typed.end(), '"') % 2 == 0;
    if (!balanced) {
        storage.assign(typed);
        std::replace(storage.begin(), storage.end(), '"', ' ');
        typed = storage;
    }
    std::vector<Chunk> chunks;
    std::size_t pos = 0;
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (pos < typed.size()) {
        if (is_space(typed[pos])) {
            ++pos;
        } else if (typed[pos] == '"') {
            const std::size_t end = typed.find('"', pos + 1);
            chunks.push_back({typed.substr(pos + 1, end - pos - 1), true});
            pos = end + 1;
        } else {
            const std::size_t start = pos;
            while (pos < typed.size() && !is_space(typed[pos]) && typed[pos] != '"') {
                ++pos;
            }
            chunks.push_back({typed.substr(start, pos - start), false});
        }
    }
    return chunks;
}

} // namespace

void SearchIndex::Impl::connect() {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.reset(raw);
    if (rc != SQLITE_OK) {
        Fail(raw, ErrorCode::Failed, "search index");
    }
    // The index comes from a book: its schema gets no say in what runs.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (sqlite3_create_module(raw, kPageTextTable, &kPageTextModule, this) != SQLITE_OK) {
        Fail(raw, ErrorCode::Failed, "search index");
    }
    Exec(raw, "PRAGMA temp_store=MEMORY");

    fts5_api* api = nullptr;
    Stmt get_api = Prepare(raw, "SELECT fts5(?1)", ErrorCode::Failed);
    sqlite3_bind_pointer(get_api.get(), 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(get_api.get());
    void* user_data = nullptr;
    if (api == nullptr ||
        api->xFindTokenizer(api, "unicode61", &user_data, &tokenizer) != SQLITE_OK) {
        throw Error(ErrorCode::Failed, "search index: SQLite has no FTS5 unicode61 tokenizer");
    }
    const char* args[] = {"remove_diacritics", "2"};
    if (tokenizer.xCreate(user_data, args, 2, &tokenizer_instance) != SQLITE_OK) {
        throw Error(ErrorCode::Failed, "search index: the tokenizer refuses its options");
    }
}

void SearchIndex::Impl::prepare_queries(ErrorCode code) {
    sqlite3* raw = db.get();
    page_by_id = Prepare(raw, "SELECT name, title FROM page WHERE id = ?1", code);
    match = Prepare(raw,
                    "SELECT rowid, snippet(page_fts, 0, ?2, ?3, '\u2026', ?4) FROM page_fts "
                    "WHERE page_fts MATCH ?1 ORDER BY rank LIMIT ?5",
                    code);
    match_rank_only = Prepare(raw,
                              "SELECT rowid, NULL FROM page_fts WHERE page_fts MATCH ?1 "
                              "ORDER BY rank LIMIT ?5",
                              code);
    count = Prepare(raw, "SELECT count(*) FROM page_fts WHERE page_fts MATCH ?1", code);
}

bool SearchIndex::Impl::load_page(std::int64_t id) {
    if (id == cached_id) {
        return true;
    }
    cached_id = -1;
    std::string name;
    {
        StmtReset reset{page_by_id.get()};
        sqlite3_bind_int64(page_by_id.get(), 1, id);
        if (sqlite3_step(page_by_id.get()) != SQLITE_ROW) {
            return false;
        }
        name = ColumnText(page_by_id.get(), 0);
    }
    // A page the book does not have (a source that disagrees with the index) reads as
    // empty: FTS5 would take a missing row for a damaged index.
    const std::optional<Bytes> bytes = pages ? pages(name) : std::nullopt;
    ParsedPage page = bytes ? ParseHtmlPage(*bytes, name) : ParsedPage{};
    cached_title = std::move(page.title);
    cached_text = std::move(page.text);
    cached_id = id;
    return true;
}

std::vector<std::string> SearchIndex::Impl::tokens(std::string_view text) {
    std::vector<std::string> out;
    TokenSink sink{&out};
    tokenizer.xTokenize(tokenizer_instance, &sink, FTS5_TOKENIZE_QUERY, text.data(),
                        static_cast<int>(text.size()), OnToken);
    return out;
}

std::string SearchIndex::Impl::translate(std::string_view typed) {
    std::string storage;
    const std::string valid = MakeValidUtf8(typed);
    const std::vector<Chunk> chunks = SplitTyped(valid, storage);
    const std::string_view split = storage.empty() ? std::string_view(valid) : storage;
    // Still typing the last word: the input ends inside it.
    const bool open_end = !split.empty() && split.back() != ' ' && split.back() != '\t' &&
                          split.back() != '\n' && split.back() != '"';
    std::string query;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::string_view text = chunks[i].text;
        bool prefix = false;
        if (!chunks[i].phrase && text.ends_with('*')) {
            prefix = true; // asked for with a '*'
        }
        const std::vector<std::string> words = tokens(text);
        if (words.empty()) {
            continue;
        }
        if (!chunks[i].phrase && i + 1 == chunks.size() && open_end) {
            prefix = prefix || Utf8CharCount(words.back()) >= kMinPrefixCharacters;
        }
        if (!query.empty()) {
            query.push_back(' ');
        }
        // Tokens hold only letters, digits and the like, never a quote: quoting them
        // makes each chunk one FTS5 string that cannot be read as an operator.
        query.push_back('"');
        for (std::size_t w = 0; w < words.size(); ++w) {
            query.append(w == 0 ? "" : " ").append(words[w]);
        }
        query.push_back('"');
        if (prefix) {
            query.push_back('*');
        }
    }
    return query;
}

SearchResults SearchIndex::Impl::run(const std::string& query, const SearchOptions& options) {
    SearchResults results;
    if (query.empty() || options.limit == 0) {
        return results;
    }
    if (options.cancel != nullptr && options.cancel->cancelled()) {
        results.cancelled = true;
        return results;
    }
    cancel = options.cancel;
    sqlite3_progress_handler(db.get(), 1000, OnProgress, this);
    struct Unhook {
        Impl* impl;
        ~Unhook() {
            sqlite3_progress_handler(impl->db.get(), 0, nullptr, nullptr);
            impl->cancel = nullptr;
        }
    } unhook{this};

    const auto failed = [&](int rc) {
        if (rc == SQLITE_INTERRUPT || (options.cancel != nullptr && options.cancel->cancelled())) {
            results = {};
            results.cancelled = true;
            return true;
        }
        Fail(db.get(), ErrorCode::BadPackage, "search index");
    };

    {
        StmtReset reset{count.get()};
        BindText(count.get(), 1, query);
        const int rc = sqlite3_step(count.get());
        if (rc != SQLITE_ROW) {
            failed(rc);
            return results;
        }
        results.total = static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
    }
    if (results.total == 0) {
        return results;
    }

    std::vector<std::pair<std::int64_t, std::string>> ranked;
    {
        // Without snippets no page is read: a query without snippet() at all.
        sqlite3_stmt* s = options.snippets ? match.get() : match_rank_only.get();
        StmtReset reset{s};
        const char open[] = {kMatchOpen}, close[] = {kMatchClose};
        BindText(s, 1, query);
        if (options.snippets) {
            BindText(s, 2, {open, 1});
            BindText(s, 3, {close, 1});
            sqlite3_bind_int(s, 4, kSnippetTokens);
        }
        sqlite3_bind_int64(s, 5, static_cast<sqlite3_int64>(options.limit));
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (options.cancel != nullptr && options.cancel->cancelled()) {
                rc = SQLITE_INTERRUPT;
                break;
            }
            ranked.emplace_back(sqlite3_column_int64(s, 0), ColumnText(s, 1));
        }
        if (rc != SQLITE_DONE && failed(rc)) {
            return results;
        }
    }

    results.hits.reserve(ranked.size());
    for (auto& [id, marked] : ranked) {
        SearchHit hit;
        {
            StmtReset reset{page_by_id.get()};
            sqlite3_bind_int64(page_by_id.get(), 1, id);
            if (sqlite3_step(page_by_id.get()) != SQLITE_ROW) {
                Fail(db.get(), ErrorCode::BadPackage, "search index: a page is missing");
            }
            hit.name = ColumnText(page_by_id.get(), 0);
            hit.title = ColumnText(page_by_id.get(), 1);
        }
        hit.snippet.reserve(marked.size());
        std::size_t start = 0;
        for (char c : marked) {
            if (c == kMatchOpen) {
                start = hit.snippet.size();
            } else if (c == kMatchClose) {
                hit.matches.push_back({start, hit.snippet.size() - start});
            } else {
                hit.snippet.push_back(c);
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

SearchIndex SearchIndex::open(Bytes index, PageSource pages) {
    auto impl = std::make_unique<Impl>();
    impl->connect();
    impl->pages = std::move(pages);
    sqlite3* db = impl->db.get();
    if (index.size() < 512 || index.size() > static_cast<std::size_t>(INT64_MAX)) {
        throw Error(ErrorCode::BadPackage, "search index: too short to be one");
    }
    // READONLY: SQLite refuses every write to these bytes (so the const_cast never turns
    // into a write to the mapping); without RESIZEABLE and FREEONCLOSE it neither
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
    Exec(db, "PRAGMA query_only=1");
    {
        Stmt version = Prepare(db, "SELECT value FROM search_meta WHERE key = 'format'",
                               ErrorCode::BadPackage);
        if (sqlite3_step(version.get()) != SQLITE_ROW ||
            sqlite3_column_int(version.get(), 0) != kFormatVersion) {
            throw Error(ErrorCode::BadPackage, "search index: not of a format this reader knows");
        }
    }
    impl->prepare_queries(ErrorCode::BadPackage);
    return SearchIndex(std::move(impl));
}

SearchResults SearchIndex::search(std::string_view typed, const SearchOptions& options) {
    return impl_->run(impl_->translate(typed), options);
}

std::string SearchIndex::fts_query(std::string_view typed) {
    return impl_->translate(typed);
}

std::size_t SearchIndex::page_count() {
    Stmt s = Prepare(impl_->db.get(), "SELECT count(*) FROM page", ErrorCode::BadPackage);
    if (sqlite3_step(s.get()) != SQLITE_ROW) {
        Fail(impl_->db.get(), ErrorCode::BadPackage, "search index");
    }
    return static_cast<std::size_t>(sqlite3_column_int64(s.get(), 0));
}

// --- Writing ---

SearchIndexBuilder::SearchIndexBuilder() : impl_(std::make_unique<SearchIndex::Impl>()) {
    impl_->connect();
    sqlite3* db = impl_->db.get();
    // The page size is fixed before the first table; 4 KiB suits FTS5's 4050-byte leaves.
    Exec(db, ("PRAGMA page_size=" + std::string(getenv("PS") ? getenv("PS") : "4096")).c_str());
    Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    Exec(db, kSchema);
    if (getenv("PGSZ")) Exec(db, ("INSERT INTO page_fts(page_fts, rank) VALUES('pgsz', " + std::string(getenv("PGSZ")) + ")").c_str());
    const std::string meta =
        "INSERT INTO search_meta VALUES('format', " + std::to_string(kFormatVersion) + ")";
    Exec(db, meta.c_str());
    Exec(db, "BEGIN");
}

SearchIndexBuilder::SearchIndexBuilder(SearchIndexBuilder&&) noexcept = default;
SearchIndexBuilder& SearchIndexBuilder::operator=(SearchIndexBuilder&&) noexcept = default;
SearchIndexBuilder::~SearchIndexBuilder() = default;

void SearchIndexBuilder::add(std::string_view name, std::string_view title, std::string_view text) {
    sqlite3* db = impl_->db.get();
    if (!impl_->insert_page) {
        impl_->insert_page =
            Prepare(db, "INSERT INTO page(id, name, title) VALUES(?1, ?2, ?3)", ErrorCode::Failed);
        impl_->insert_text = Prepare(
            db, "INSERT INTO page_fts(rowid, body, title) VALUES(?1, ?2, ?3)", ErrorCode::Failed);
    }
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
    ++pages_;
    text_bytes_ += title.size() + text.size();
}

void SearchIndexBuilder::commit() {
    sqlite3* db = impl_->db.get();
    impl_->insert_page.reset();
    impl_->insert_text.reset();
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
