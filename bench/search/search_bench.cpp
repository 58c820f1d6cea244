// Whole-book search on a generated book: index build time (written, and in memory), index
// size against the text, and query times over a fixed set of 100 queries.
//
//   search_bench [pages]     (20000 pages, about 60 MB of text, by default)
//   search_bench [pages] --cjk
//       a book in Chinese and Japanese instead (pages in turn, as much text a page, with
//       some Latin words and digits among the characters), and queries in those languages
//   search_bench [pages] --write-book DIR [--write-queries FILE] [--no-bench]
//       also writes the book as files (DIR/pages/..., DIR/record.txt) for bookpack, and
//       the 100 queries one a line, for reader_bench.py; --no-bench stops there.
//
// The book is the same on every run and machine: its own random generator, no library
// distributions. Figures depend on the machine's load; the load average is printed.

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/crc32.h"
#include "platform/base/utf8.h"
#include "search/page_text.h"
#include "search/search_index.h"

namespace vellumo {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock anew at each call, so two calls in one printf give slightly different
// figures. Changes to the system's wall clock don't disturb it.
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes the first three fields of /proc/loadavg, the averages over 1, 5 and 15 minutes. They are
// kept as text because they are only printed; if the file can't be read the strings stay empty and
// the result is just two spaces.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The whole state is one 64-bit number, so copying the object copies its future: Run uses this to
// make the same queries twice. Every draw shifts all later ones, so adding or removing a single
// call anywhere in the generators changes the rest of the book and the queries.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state moves by a fixed odd step and the shifts and multiplications only mix the value
    // returned, so any seed will do, zero included.
    std::uint64_t next() { // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must not be zero, since it is the divisor; the bias of the remainder is
    // negligible for the small n used here.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // is at least 0 and less than 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // Uses up one draw whatever p is, so changing a probability alters outcomes but not the number
    // of draws made by this call.
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t state_;
};

// English function words carry about half of the running text, as in real prose.
const char* const kFunctionWords[] = {
    "the",     "of",      "and",   "to",      "a",       "in",     "is",   "that",   "it",
    "was",     "for",     "on",    "as",      "with",    "his",    "he",   "be",     "at",
    "by",      "this",    "had",   "not",     "are",     "but",    "from", "or",     "have",
    "an",      "they",    "which", "one",     "you",     "were",   "her",  "all",    "she",
    "there",   "would",   "their", "we",      "him",     "been",   "has",  "when",   "who",
    "will",    "more",    "no",    "if",      "out",     "so",     "said", "what",   "up",
    "its",     "about",   "into",  "than",    "them",    "can",    "only", "other",  "new",
    "some",    "could",   "time",  "these",   "two",     "may",    "then", "do",     "first",
    "any",     "my",      "now",   "such",    "like",    "our",    "over", "man",    "me",
    "even",    "most",    "made",  "after",   "also",    "did",    "many", "before", "must",
    "through", "back",    "years", "where",   "much",    "your",   "way",  "well",   "down",
    "should",  "because", "each",  "just",    "those",   "people", "how",  "too",    "little",
    "state",   "good",    "very",  "make",    "world",   "still",  "own",  "see",    "men",
    "work",    "long",    "get",   "here",    "between", "both",   "life", "being",  "under",
    "never",   "day",     "same",  "another", "know",    "while",  "last", "might",  "us",
    "great",   "old",     "year",  "off",     "come",
};

const char* const kSyllables[] = {
    "ka",  "ro",  "mi", "ten",  "sa", "lo",  "ver",  "an",  "ti",  "mo",  "ra",  "del",
    "qu",  "is",  "ne", "por",  "ul", "ba",  "che",  "fa",  "go",  "li",  "un",  "es",
    "ar",  "to",  "ve", "ni",   "pe", "sol", "tra",  "bri", "ost", "el",  "ham", "wic",
    "der", "ing", "ly", "ment", "at", "or",  "grav", "plo", "sk",  "ith", "um",  "ex",
};

// Accented forms, so that a search without accents has something to find.
std::string Accent(std::string word, Random& rng) {
    static const std::pair<char, const char*> kMarks[] = {
        {'e', "\u00E9"}, {'a', "\u00E0"}, {'u', "\u00FC"}, {'o', "\u00F6"},
        {'n', "\u00F1"}, {'i', "\u00EF"}, {'c', "\u00E7"}};
    // Each try picks one of the seven marks at random and changes the first place its plain letter
    // occurs. A word with few of these letters can miss four times and come back unchanged, so
    // fewer words get an accent than the caller's chance suggests.
    for (int tries = 0; tries < 4; ++tries) {
        const auto& [plain, marked] = kMarks[rng.below(std::size(kMarks))];
        const std::size_t at = word.find(plain);
        if (at != std::string::npos) {
            // One byte gives way to two, so the word grows by a byte; plain in MakeQueries undoes
            // exactly these seven forms.
            return word.replace(at, 1, marked);
        }
    }
    return word;
}

// The two vectors run in parallel: cumulative[i] is the sum of the weights of words[0] to
// words[i]. ContentWord needs both filled and of equal length.
struct Vocabulary {
    std::vector<std::string> words; // by falling frequency
    std::vector<double> cumulative; // Zipf weights, summed
};

// Builds distinct words from one to four syllables; the order in which they are found becomes
// their frequency rank. Since repeats are drawn again and short words soon run out, later ranks
// tend to be longer words. The loop ends only once size different words exist, so size must stay
// well below the number of possible combinations.
Vocabulary MakeVocabulary(Random& rng, std::size_t size) {
    Vocabulary v;
    std::unordered_map<std::string, bool> seen;
    while (v.words.size() < size) {
        // Repeated entries are weights: of eight equal chances, one gives one syllable, three give
        // two, three give three and one gives four.
        static const int kSyllableCounts[] = {1, 2, 2, 2, 3, 3, 3, 4};
        const int n = kSyllableCounts[rng.below(std::size(kSyllableCounts))];
        std::string w;
        for (int i = 0; i < n; ++i) {
            w += kSyllables[rng.below(std::size(kSyllables))];
        }
        if (rng.chance(0.04)) {
            w = Accent(w, rng);
        }
        if (seen.emplace(w, true).second) {
            v.words.push_back(w);
        }
    }
    double sum = 0;
    for (std::size_t i = 0; i < v.words.size(); ++i) {
        // Rank i weighs 1/(i + 1), so the running sums go 1, 1.5, 1.83 and so on. They always
        // rise, which the binary search in ContentWord relies on.
        sum += 1.0 / static_cast<double>(i + 1);
        v.cumulative.push_back(sum);
    }
    return v;
}

const std::string& ContentWord(const Vocabulary& v, Random& rng) {
    const double r = rng.unit() * v.cumulative.back();
    const auto it = std::upper_bound(v.cumulative.begin(), v.cumulative.end(), r);
    // The cap covers a product that rounds up to the total itself, for which upper_bound would
    // return end().
    return v.words[std::min<std::size_t>(it - v.cumulative.begin(), v.words.size() - 1)];
}

// Function words by their Zipf weights too ("the" most of all), listed by frequency.
const char* FunctionWord(Random& rng) {
    // Built once, at the first call, and shared by later ones; the table of words never changes.
    static const std::vector<double> cumulative = [] {
        std::vector<double> c;
        double sum = 0;
        for (std::size_t i = 0; i < std::size(kFunctionWords); ++i) {
            c.push_back(sum += 1.0 / static_cast<double>(i + 1));
        }
        return c;
    }();
    const double r = rng.unit() * cumulative.back();
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), r);
    return kFunctionWords[std::min<std::size_t>(it - cumulative.begin(),
                                                std::size(kFunctionWords) - 1)];
}

// One draw decides the list and another the word, so function words make up half of what this
// returns.
std::string Word(const Vocabulary& v, Random& rng) {
    if (rng.chance(0.5)) {
        return FunctionWord(rng);
    }
    return ContentWord(v, rng);
}

// Touches ASCII letters only. A word that begins with an accented letter starts with the byte 0xC3
// and is returned as it was, which keeps its UTF-8 whole.
std::string Capitalised(std::string w) {
    if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') {
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
    }
    return w;
}

// HTML escapes for the text, with some accents written as entities.
std::string Html(const std::string& text, Random& rng) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Compares both UTF-8 bytes of the letter; at the last byte compare shortens the range and
        // finds no match. When the draw fails, the two bytes go out one after the other through
        // the last branch.
        if (text.compare(i, 2, "\u00E9") == 0 && rng.chance(0.5)) {
            out += "&eacute;";
            // Skips the second byte of the letter, which the entity has replaced.
            ++i;
        } else if (text[i] == '&') {
            out += "&amp;";
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Page {
    std::string folder; // in the book folder --write-book writes
    std::string name;   // the entry name, as the book and its index hold it
    std::string html;
};

// Joins 6 to 25 words with single spaces. MakeQueries cuts its phrases at these spaces.
std::string Sentence(const Vocabulary& v, Random& rng) {
    const std::size_t n = 6 + rng.below(20);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        std::string w = Word(v, rng);
        if (i == 0) {
            w = Capitalised(w);
        } else if (rng.chance(0.01)) {
            // A number from 1000 to 2099 takes the place of a word already drawn. The first word
            // is exempt, so a sentence begins with a word.
            w = std::to_string(1000 + rng.below(1100));
        } else if (rng.chance(0.02)) {
            w = Capitalised(w);
        }
        s += (i == 0 ? "" : " ") + w;
        // No comma or semicolon follows the last word, which gets its end mark below.
        if (i + 1 < n && rng.chance(0.08)) {
            s += rng.chance(0.9) ? "," : ";";
        }
    }
    // Four of the six equal chances are a full stop.
    static const char* const kEnds[] = {".", ".", ".", ".", "?", "!"};
    return s + kEnds[rng.below(std::size(kEnds))];
}

// Makes one page, with a folder for each thousand: page 12345 is page12345.htm in part12. The name
// carries the whole number, so it is unique in the book without the folder, which Run's lookup by
// name needs.
Page MakePage(const Vocabulary& v, Random& rng, std::size_t number, std::size_t pages) {
    Page page;
    char name[64];
    std::snprintf(name, sizeof name, "part%02zu", number / 1000);
    page.folder = name;
    std::snprintf(name, sizeof name, "page%05zu.htm", number);
    page.name = name;
    std::string title;
    const std::size_t title_words = 2 + rng.below(5);
    for (std::size_t i = 0; i < title_words; ++i) {
        // Even positions get content words, so a title has at least one; odd positions may get a
        // function word.
        title += (i == 0 ? "" : " ") + Capitalised(i % 2 ? Word(v, rng) : ContentWord(v, rng));
    }
    std::string& h = page.html;
    h = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + Html(title, rng) +
        "</title>\n";
    if (rng.chance(0.3)) {
        h += "<style>body { margin: 1em; } p.note { color: #335; }</style>\n";
    }
    if (rng.chance(0.2)) {
        h += "<script>var visited = localStorage.getItem('page'); /* not text */</script>\n";
    }
    // The title is escaped a second time with fresh draws, so the heading may write an accent as
    // an entity where the title element has the letter, or the reverse. The text they stand for is
    // the same.
    h += "</head><body>\n<h1>" + Html(title, rng) + "</h1>\n";
    // Counts bytes of plain text in headings and paragraphs, before escaping and without tags,
    // title or link labels. The page is therefore sized by its text and not by its markup.
    std::size_t text = 0;
    const std::size_t target = 2600 + rng.below(800);
    // Tested before each paragraph, so a page passes its target of 2600 to 3399 bytes by part of a
    // paragraph. At about 3000 bytes a page, 20000 pages come to some 60 MB.
    while (text < target) {
        if (rng.chance(0.12)) {
            std::string heading = Capitalised(ContentWord(v, rng)) + " " + Word(v, rng);
            h += "<h2>" + Html(heading, rng) + "</h2>\n";
            text += heading.size() + 1;
        }
        std::string para;
        const std::size_t sentences = 2 + rng.below(6);
        for (std::size_t i = 0; i < sentences; ++i) {
            para += (i == 0 ? "" : " ") + Sentence(v, rng);
        }
        text += para.size() + 1;
        std::string markup = Html(para, rng);
        if (rng.chance(0.3)) {
            char link[96];
            // The remainder keeps the target inside the book: of 20000 pages, page 3000 links to
            // 21000 % 20000 = 1000, in part01. The path climbs one level because pages are written
            // into part folders. pages must not be zero.
            std::snprintf(link, sizeof link, " <a href=\"../part%02zu/page%05zu.htm\">see also</a>",
                          (number * 7 % pages) / 1000, number * 7 % pages);
            markup += link;
        }
        if (rng.chance(0.1)) {
            h += "<ul><li>" + markup + "</li></ul>\n";
        } else {
            h += "<p>" + markup + "</p>\n";
        }
    }
    h += "</body></html>\n";
    return page;
}

struct Timing {
    double median_ms = 0, p99_ms = 0, max_ms = 0;
};

// Takes the samples by value, so the caller's order survives the sort. There must be at least one
// sample: the size less one is used as the last position.
Timing Percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        // Rounds to the nearest position. With 500 samples the median is 0.5 * 499 + 0.5 = 250,
        // position 250, and p99 is 494.51, cut to position 494.
        const std::size_t i =
            static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5);
        return ms[std::min(i, ms.size() - 1)];
    };
    return {at(0.5), at(0.99), ms.back()};
}

// 100 queries: one word, two words, a word being typed (prefix), and quoted phrases
// taken from the book's text.
std::vector<std::string> MakeQueries(const Vocabulary& v, const std::vector<std::string>& texts,
                                     Random& rng) {
    // The order of the four groups matters: 30 single words, 25 pairs, 25 prefixes and 20 phrases.
    // Run tells the kind of a query from its position alone, so the counts here, in MakeCjkQueries
    // and in kind_of must change together.
    std::vector<std::string> q;
    // Draws evenly from the ranks lo up to but not including hi, with hi cut to the size of the
    // vocabulary. The vocabulary must hold more than lo words, or the subtraction has nothing to
    // leave.
    const auto word_in = [&](std::size_t lo, std::size_t hi) {
        return v.words[lo + rng.below(std::min(hi, v.words.size()) - lo)];
    };
    const auto plain = [](std::string w) { // typed without accents
        std::string out;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const auto b = static_cast<unsigned char>(w[i]);
            // All the letters Accent puts in are two bytes long and start with 0xC3, so the second
            // byte alone tells them apart: 0xC3 0xA9 becomes e.
            if (b == 0xC3 && i + 1 < w.size()) {
                static const std::pair<unsigned char, char> kMap[] = {
                    {0xA9, 'e'}, {0xA0, 'a'}, {0xBC, 'u'}, {0xB6, 'o'},
                    {0xB1, 'n'}, {0xAF, 'i'}, {0xA7, 'c'}};
                for (const auto& [second, letter] : kMap) {
                    if (static_cast<unsigned char>(w[i + 1]) == second) {
                        out += letter;
                    }
                }
                // Steps over the second byte, whether or not it was found in the table.
                ++i;
            } else {
                out += w[i];
            }
        }
        return out;
    };
    // Ten rounds of three give common, middling and rare words in turn, since rank stands for
    // frequency. The space at the end marks the word as finished; the prefix queries further down
    // end without one.
    for (int i = 0; i < 10; ++i) {
        q.push_back(word_in(0, 50) + " ");
        q.push_back(word_in(100, 2000) + " ");
        q.push_back(plain(word_in(5000, v.words.size())) + " ");
    }
    for (int i = 0; i < 25; ++i) {
        q.push_back(word_in(0, 3000) + " " + word_in(0, 3000) + " ");
    }
    for (int i = 0; i < 25; ++i) {
        const std::string w = word_in(0, 20000);
        // Keeps 2 to 5 bytes, or the whole word if it is shorter.
        const std::size_t keep = std::min<std::size_t>(w.size(), 2 + rng.below(4));
        // Odd rounds put a finished common word before the one being typed, so both a lone prefix
        // and a prefix after a word are measured.
        q.push_back((i % 2 ? word_in(0, 500) + " " : std::string()) + w.substr(0, keep));
    }
    for (int i = 0; i < 20; ++i) {
        const std::string& t = texts[rng.below(texts.size())];
        // Looks for a space from a random point in the first half of the page and starts just
        // after it, at the beginning of a word. If there is none, npos + 1 wraps to 0 and the
        // phrase starts with the text.
        std::size_t start = t.find(' ', rng.below(t.size() / 2)) + 1;
        std::size_t end = start;
        for (int words = 2 + static_cast<int>(rng.below(2)); words > 0 && end < t.size(); --words) {
            // Moves the end from space to space, two or three times. In "of the old man" with
            // start 3, the first step stops at 6 and the second at 10, giving "the old". The
            // minimum turns a missing space into the end of the text.
            end = std::min(t.find(' ', end + 1), t.size());
        }
        std::string phrase = t.substr(start, end - start);
        // The phrase is wrapped in quotes below, so a quote inside it would close it early. Commas
        // and full stops that clung to the words go as well.
        phrase.erase(std::remove_if(phrase.begin(), phrase.end(),
                                    [](char c) { return c == ',' || c == '.' || c == '"'; }),
                     phrase.end());
        q.push_back("\"" + phrase + "\"");
    }
    return q;
}

// --- A book in Chinese and Japanese ---
//
// Words are made of characters drawn by their Zipf weights from a few thousand
// ideographs (the way a few hundred characters make most of a Chinese text), kana for
// Japanese particles, endings and loanwords, and are themselves drawn by Zipf weights;
// sentences run with no space between words, with full-width punctuation.

std::vector<double> ZipfWeights(std::size_t n) {
    // Running sums for Zipf to search: n = 3 gives 1, 1.5 and 1.83. n must not be zero where the
    // result goes to Zipf, which reads the last sum.
    std::vector<double> cumulative;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        cumulative.push_back(sum += 1.0 / static_cast<double>(i + 1));
    }
    return cumulative;
}

// Returns a rank, where 0 is the likeliest. With the 3500 ideographs the weights add up to about
// 8.7, so the first is drawn about 11 times in 100. The cap serves the same end as in ContentWord.
std::size_t Zipf(const std::vector<double>& cumulative, Random& rng) {
    const double r = rng.unit() * cumulative.back();
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), r);
    return std::min<std::size_t>(it - cumulative.begin(), cumulative.size() - 1);
}

std::string Utf8(char32_t c) {
    std::string s;
    AppendUtf8(s, c);
    return s;
}

// Drawn by Zipf weights, so position is frequency and reordering the list changes the text. The
// particles below are drawn the same way.
const char* const kChineseFunctionWords[] = {
    "的",   "了",   "是",   "在",   "和",   "有",   "我",   "他",   "这",   "不",   "也",   "就",
    "都",   "而",   "着",   "与",   "对",   "把",   "被",   "一个", "我们", "他们", "没有", "因为",
    "所以", "但是", "自己", "这个", "那个", "已经", "可以", "时候", "什么", "还是", "一样",
};
const char* const kJapaneseParticles[] = {
    "の", "に", "は", "を", "が", "と", "で", "も", "から", "まで", "へ", "より", "や", "など",
};
// Drawn evenly, as are the Latin words below, so the order here carries no weight.
const char* const kJapaneseEndings[] = {
    "した", "する",     "している", "された", "です", "でした", "ます",   "ました",
    "ない", "なかった", "だった",   "である", "れる", "られた", "だろう",
};
const char* const kLatinWords[] = {"LED",    "DNA", "GPS",   "OK",    "CD",    "PC",  "Wi-Fi",
                                   "iPhone", "USB", "Tokyo", "Paris", "email", "web", "TV"};

// One table of weights serves both word lists, so the two must be of the same length as that
// table.
struct CjkVocabulary {
    std::vector<std::string> ideographs; // by falling frequency
    std::vector<double> ideograph_weights;
    std::vector<std::string> chinese, japanese; // content words by falling frequency
    std::vector<double> word_weights;           // for either list
};

CjkVocabulary MakeCjkVocabulary(Random& rng) {
    CjkVocabulary v;
    std::unordered_map<std::string, bool> seen;
    // Draws until 3500 different characters are found among the 20901 from U+4E00 to U+9FA4. Their
    // order, and so their frequency, is random and doesn't follow real usage.
    while (v.ideographs.size() < 3500) {
        std::string c = Utf8(static_cast<char32_t>(0x4E00 + rng.below(0x9FA5 - 0x4E00)));
        if (seen.emplace(c, true).second) {
            v.ideographs.push_back(std::move(c));
        }
    }
    v.ideograph_weights = ZipfWeights(v.ideographs.size());
    // Characters are drawn by weight and may repeat within a word. The lambda reads the list and
    // its weights through v, so both must be complete before the first call.
    const auto ideographs = [&](std::size_t n) {
        std::string w;
        for (std::size_t i = 0; i < n; ++i) {
            w += v.ideographs[Zipf(v.ideograph_weights, rng)];
        }
        return w;
    };
    // Draws n characters from the count that begin at first. The value of first also tells
    // katakana from hiragana: the long-vowel mark appears in katakana only, and never as the first
    // character.
    const auto kana = [&](char32_t first, std::size_t count, std::size_t n) {
        std::string w;
        for (std::size_t i = 0; i < n; ++i) {
            // A long-vowel mark now and then inside a loanword.
            w += (first == 0x30A1 && i > 0 && rng.chance(0.15))
                     ? Utf8(0x30FC)
                     : Utf8(first + static_cast<char32_t>(rng.below(count)));
        }
        return w;
    };
    // Repeated entries are weights again: seven of ten Chinese words have two characters.
    static const std::size_t kChineseLengths[] = {1, 2, 2, 2, 2, 2, 2, 3, 3, 4};
    static const std::size_t kKanjiLengths[] = {1, 2, 2, 2, 2, 3};
    for (const bool japanese : {false, true}) {
        std::vector<std::string>& words = japanese ? v.japanese : v.chinese;
        // The set still holds the single ideographs, and after the first pass the Chinese words.
        // Without clearing it, one-character Chinese words would be refused as repeats, and so
        // would Japanese words that Chinese has too.
        seen.clear();
        while (words.size() < 30000) {
            std::string w;
            // Drawn for both languages but used for Japanese only: 65 in 100 words are ideographs,
            // 25 katakana and 10 hiragana. Moving it into the Japanese branch would shift all
            // later draws.
            const double kind = rng.unit();
            if (!japanese) {
                w = ideographs(kChineseLengths[rng.below(std::size(kChineseLengths))]);
            } else if (kind < 0.65) {
                w = ideographs(kKanjiLengths[rng.below(std::size(kKanjiLengths))]);
            } else if (kind < 0.9) {
                // 83 characters from U+30A1 reach U+30F3, and the same count from U+3041 reaches
                // U+3093. Words in katakana get 2 to 6 characters, those in hiragana 2 to 4.
                w = kana(0x30A1, 83, 2 + rng.below(5)); // katakana
            } else {
                w = kana(0x3041, 83, 2 + rng.below(3)); // hiragana
            }
            // The set takes its own copy of the word, so moving w into the list afterwards is
            // fine.
            if (seen.emplace(w, true).second) {
                words.push_back(std::move(w));
            }
        }
    }
    // The count must match the 30000 in the loop above: more weights than words would let Zipf
    // return a rank past the end of a list.
    v.word_weights = ZipfWeights(30000);
    return v;
}

// The same rank draw serves both languages; only the list differs. The reference points into v.
const std::string& CjkContentWord(const CjkVocabulary& v, bool japanese, Random& rng) {
    return (japanese ? v.japanese : v.chinese)[Zipf(v.word_weights, rng)];
}

// Now and then a Latin word or a number among the characters.
std::string Foreign(Random& rng) {
    return rng.chance(0.5) ? kLatinWords[rng.below(std::size(kLatinWords))]
                           : std::to_string(1 + rng.below(2100));
}

std::string ChineseSentence(const CjkVocabulary& v, Random& rng) {
    static const std::vector<double> function_weights =
        ZipfWeights(std::size(kChineseFunctionWords));
    // Counts pieces, not characters: 8 to 31 of them, each a word of one or more characters or a
    // foreign insert.
    const std::size_t n = 8 + rng.below(24);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (rng.chance(0.02)) {
            // The tests form a chain, so later chances apply to what is left. About 2 pieces in
            // 100 are foreign, 34 function words, 2 quoted words and 62 plain content words.
            s += Foreign(rng);
        } else if (rng.chance(0.35)) {
            s += kChineseFunctionWords[Zipf(function_weights, rng)];
        } else if (rng.chance(0.03)) {
            s += "“" + CjkContentWord(v, false, rng) + "”";
        } else {
            s += CjkContentWord(v, false, rng);
        }
        if (i + 1 < n && rng.chance(0.1)) {
            s += rng.chance(0.8) ? "，" : "、";
        }
    }
    static const char* const kEnds[] = {"。", "。", "。", "。", "？", "！"};
    return s + kEnds[rng.below(std::size(kEnds))];
}

std::string JapaneseSentence(const CjkVocabulary& v, Random& rng) {
    static const std::vector<double> particle_weights = ZipfWeights(std::size(kJapaneseParticles));
    // Three to eight clauses, each a content word or insert, sometimes a compound, and then a
    // particle. One more word with an ending closes the sentence, so the particle of the last
    // clause still has something to lead to.
    const std::size_t clauses = 3 + rng.below(6);
    std::string s;
    for (std::size_t i = 0; i < clauses; ++i) {
        if (rng.chance(0.03)) {
            s += Foreign(rng);
        } else if (rng.chance(0.04)) {
            s += "「" + CjkContentWord(v, true, rng) + "」";
        } else {
            s += CjkContentWord(v, true, rng);
        }
        if (rng.chance(0.3)) {
            s += CjkContentWord(v, true, rng); // a compound
        }
        s += kJapaneseParticles[Zipf(particle_weights, rng)];
        if (i + 1 < clauses && rng.chance(0.3)) {
            s += "、";
        }
    }
    s += CjkContentWord(v, true, rng) + kJapaneseEndings[rng.below(std::size(kJapaneseEndings))];
    return s + (rng.chance(0.9) ? "。" : "？");
}

// Even page numbers are Chinese and odd ones Japanese. Folder and file names follow the same
// scheme as MakePage, so the rest of the run treats both books alike.
Page MakeCjkPage(const CjkVocabulary& v, Random& rng, std::size_t number, std::size_t pages) {
    const bool japanese = number % 2 == 1;
    Page page;
    char name[64];
    std::snprintf(name, sizeof name, "part%02zu", number / 1000);
    page.folder = name;
    std::snprintf(name, sizeof name, "page%05zu.htm", number);
    page.name = name;
    std::string title;
    const std::size_t title_words = 2 + rng.below(3);
    for (std::size_t i = 0; i < title_words; ++i) {
        title += (i > 0 && japanese ? "の" : "") + CjkContentWord(v, japanese, rng);
    }
    std::string& h = page.html;
    // The text goes in without Html because the characters, words and punctuation it is made from
    // hold no ampersand or angle bracket.
    h = std::string("<!DOCTYPE html>\n<html lang=\"") + (japanese ? "ja" : "zh") +
        "\"><head><meta charset=\"utf-8\">\n<title>" + title + "</title>\n";
    if (rng.chance(0.3)) {
        h += "<style>body { margin: 1em; } p.note { color: #335; }</style>\n";
    }
    h += "</head><body>\n<h1>" + title + "</h1>\n";
    std::size_t text = 0;
    // Measured in bytes like the target in MakePage, so the books are of similar size; at three
    // bytes a character this is roughly 870 to 1130 characters.
    const std::size_t target = 2600 + rng.below(800);
    while (text < target) {
        if (rng.chance(0.12)) {
            const std::string heading =
                CjkContentWord(v, japanese, rng) + CjkContentWord(v, japanese, rng);
            h += "<h2>" + heading + "</h2>\n";
            text += heading.size() + 1;
        }
        std::string para;
        const std::size_t sentences = 2 + rng.below(5);
        for (std::size_t i = 0; i < sentences; ++i) {
            para += japanese ? JapaneseSentence(v, rng) : ChineseSentence(v, rng);
        }
        // Counted before the link is added, so the label doesn't count towards the target.
        text += para.size() + 1;
        if (rng.chance(0.3)) {
            char link[96];
            std::snprintf(link, sizeof link, "<a href=\"../part%02zu/page%05zu.htm\">%s</a>",
                          (number * 7 % pages) / 1000, number * 7 % pages,
                          japanese ? "参照" : "参见");
            para += link;
        }
        h += "<p>" + para + "</p>\n";
    }
    h += "</body></html>\n";
    return page;
}

// The characters of a text, each as its bytes.
std::vector<std::string_view> Characters(std::string_view text) {
    // The views point into text and hold no bytes of their own, so they are valid only while that
    // memory lasts.
    std::vector<std::string_view> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = DecodeUtf8Char(text, pos).length;
        out.push_back(text.substr(pos, n));
        pos += n;
    }
    return out;
}

// The same four kinds as MakeQueries: one word, two words, a word being typed (for CJK,
// its first one or two characters; one character is the costliest query there is, every
// pair that starts with it merged), and phrases cut from the text (3 to 7 characters from
// inside a sentence, with no punctuation).
std::vector<std::string> MakeCjkQueries(const CjkVocabulary& v,
                                        const std::vector<std::string>& texts, Random& rng) {
    // Keeps the layout of MakeQueries, 30, 25, 25 and 20, because Run sorts the timings of both
    // sets by the same positions.
    std::vector<std::string> q;
    // The language is drawn afresh for each word, so a two-word query can mix Chinese and
    // Japanese. The ranks work as in MakeQueries.
    const auto word_in = [&](std::size_t lo, std::size_t hi) {
        const bool japanese = rng.chance(0.5);
        const std::vector<std::string>& words = japanese ? v.japanese : v.chinese;
        return words[lo + rng.below(std::min(hi, words.size()) - lo)];
    };
    for (int i = 0; i < 10; ++i) {
        q.push_back(word_in(0, 50) + " ");
        q.push_back(word_in(100, 2000) + " ");
        q.push_back(word_in(5000, 30000) + " ");
    }
    for (int i = 0; i < 25; ++i) {
        q.push_back(word_in(0, 3000) + " " + word_in(0, 3000) + " ");
    }
    for (int i = 0; i < 25; ++i) {
        std::string typed;
        // Ten of the 25 use a single character, drawn evenly from the 100 most frequent.
        if (i < 10) {
            typed = v.ideographs[rng.below(100)]; // a common character
        } else {
            const std::vector<std::string_view> w = Characters(word_in(0, 20000));
            for (std::size_t c = 0; c < std::min<std::size_t>(w.size(), 2); ++c) {
                typed += w[c];
            }
        }
        q.push_back((i % 2 ? word_in(0, 500) + " " : std::string()) + typed);
    }
    const auto is_punctuation = [](std::string_view c) {
        return c == "。" || c == "、" || c == "，" || c == "？" || c == "！" || c == "「" ||
               c == "」" || c == "“" || c == "”" || c == " " || c == "\n";
    };
    // Loops on the count and not a fixed number of rounds, since an attempt may be thrown away. It
    // fills the last 20 places.
    while (q.size() < 100) {
        const std::vector<std::string_view> chars = Characters(texts[rng.below(texts.size())]);
        // Leaves room for the longest phrase: start is at most size - 9 and n at most 7, so the
        // last position read is size - 3. The text must have more than 8 characters, which the
        // generated pages pass by far.
        const std::size_t start = rng.below(chars.size() - 8);
        std::string phrase;
        for (std::size_t c = start, n = 3 + rng.below(5); c < start + n; ++c) {
            if (is_punctuation(chars[c])) {
                break;
            }
            phrase += chars[c];
        }
        // Counts characters, not bytes. A phrase that met punctuation too early is dropped, and a
        // new page and place are drawn.
        if (Characters(phrase).size() >= 3) {
            q.push_back(phrase);
        }
    }
    return q;
}

// The defaults are a full benchmark on the English book; main changes only what the command line
// names.
struct Options {
    std::size_t pages = 20000;
    std::string write_book, write_queries;
    bool bench = true;
    bool cjk = false;
};

// Makes the missing folders above the file first, and writes in binary so that the bytes on disk
// are those in memory. The path needs a folder part.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Runs the stages in a fixed order, since each feeds the next: pages, their texts, the packed
// index, a second build in memory, then queries on the packed index. The result is the exit code
// of the program.
int Run(const Options& options) {
    const std::size_t page_count = options.pages;
    std::printf("load average at start: %s (the machine is shared; figures vary with load)\n",
                LoadAverage().c_str());
    // One generator with a fixed seed runs through vocabulary, pages and queries in turn. The two
    // kinds of book have seeds of their own.
    Random rng(options.cjk ? 20270101 : 20261231);
    auto t0 = Clock::now();
    // Only the vocabulary of the chosen kind is built; the other stays empty and must not be drawn
    // from.
    const Vocabulary vocabulary = options.cjk ? Vocabulary{} : MakeVocabulary(rng, 40000);
    const CjkVocabulary cjk = options.cjk ? MakeCjkVocabulary(rng) : CjkVocabulary{};
    std::vector<Page> book;
    book.reserve(page_count);
    std::uint64_t html_bytes = 0;
    for (std::size_t i = 0; i < page_count; ++i) {
        book.push_back(options.cjk ? MakeCjkPage(cjk, rng, i, page_count)
                                   : MakePage(vocabulary, rng, i, page_count));
        html_bytes += book.back().html.size();
    }
    const auto make_queries = [&](const std::vector<std::string>& texts, Random& r) {
        return options.cjk ? MakeCjkQueries(cjk, texts, r) : MakeQueries(vocabulary, texts, r);
    };
    std::unordered_map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < book.size(); ++i) {
        by_name.emplace(book[i].name, i);
    }
    // Stands in for the reader's access to the book: it finds a page by entry name, or returns
    // nullopt for a name the book doesn't have. It holds book and by_name by reference, so neither
    // may change while an index uses it.
    const PageSource source = [&](std::string_view name) -> std::optional<Bytes> {
        const auto it = by_name.find(std::string(name));
        if (it == by_name.end()) {
            return std::nullopt;
        }
        const std::string& html = book[it->second].html;
        return Bytes(reinterpret_cast<const std::uint8_t*>(html.data()), html.size());
    };
    std::printf("generated %zu %spages, %.1f MB of HTML in %.2f s\n", book.size(),
                options.cjk ? "Chinese and Japanese " : "", static_cast<double>(html_bytes) / 1e6,
                Seconds(t0));

    // Text extraction alone.
    t0 = Clock::now();
    std::vector<std::string> texts;
    std::uint64_t text_bytes = 0;
    for (const Page& p : book) {
        ParsedPage parsed = ParseHtmlPage(p.html, p.name);
        // The sizes are added before the text is moved out on the next line. Titles count towards
        // the text size but aren't kept in texts.
        text_bytes += parsed.title.size() + parsed.text.size();
        texts.push_back(std::move(parsed.text));
    }
    const double extract_s = Seconds(t0);
    if (!options.write_book.empty() || !options.write_queries.empty()) {
        // The same generator state as the queries below get, so these are those queries.
        Random copy = rng;
        const std::vector<std::string> queries = make_queries(texts, copy);
        if (!options.write_book.empty()) {
            const std::filesystem::path dir = options.write_book;
            for (const Page& p : book) {
                WriteFile(dir / "pages" / p.folder / p.name, p.html);
            }
            // The last field names page 0, which exists in any book because main asks for at least
            // 10 pages.
            WriteFile(dir / "record.txt", "Generated book;search_bench;page00000.htm");
            std::printf("wrote the book to %s\n", dir.c_str());
        }
        if (!options.write_queries.empty()) {
            std::string lines;
            for (const std::string& q : queries) {
                lines += q + "\n";
            }
            // A bare file name has no folder part; making the path absolute gives it one for
            // WriteFile.
            WriteFile(std::filesystem::absolute(options.write_queries), lines);
        }
        // The flag is read only here, so it has an effect only together with one of the two write
        // options.
        if (!options.bench) {
            return 0;
        }
    }
    // If the variable is set it names a file, which gets the extracted text of the first 300 pages
    // for a look by eye.
    if (const char* dump = std::getenv("SEARCH_BENCH_TEXT")) {
        std::ofstream out(dump);
        for (std::size_t i = 0; i < std::min<std::size_t>(texts.size(), 300); ++i) {
            out << texts[i] << "\n";
        }
    }
    std::printf("text extraction: %.2f s, %.1f MB of text (%.0f MB/s of HTML)\n", extract_s,
                static_cast<double>(text_bytes) / 1e6,
                static_cast<double>(html_bytes) / 1e6 / extract_s);

    // The packer's build: extract, index, merge, compact, serialise.
    t0 = Clock::now();
    std::vector<std::uint8_t> index;
    {
        SearchIndexBuilder builder;
        for (const Page& p : book) {
            // Pages are parsed again instead of reusing texts, so that the time covers the
            // packer's whole work.
            builder.add(p.name, ParseHtmlPage(p.html, p.name));
        }
        const double add_s = Seconds(t0);
        // finish is called on an rvalue and uses the builder up; nothing may be added after it.
        index = std::move(builder).finish();
        std::printf("index build for packing: %.2f s (extract and add %.2f s, merge, compact "
                    "and serialise %.2f s)\n",
                    Seconds(t0), add_s, Seconds(t0) - add_s);
    }
    if (const char* dump = std::getenv("SEARCH_BENCH_DUMP")) {
        std::ofstream(dump, std::ios::binary)
            .write(reinterpret_cast<const char*>(index.data()),
                   static_cast<std::streamsize>(index.size()));
    }
    std::printf("index size: %.2f MB = %.3f of the text (%.3f of the HTML)\n",
                static_cast<double>(index.size()) / 1e6,
                static_cast<double>(index.size()) / static_cast<double>(text_bytes),
                static_cast<double>(index.size()) / static_cast<double>(html_bytes));

    // The reader's build for a book without an index.
    t0 = Clock::now();
    {
        SearchIndexBuilder builder;
        for (const Page& p : book) {
            builder.add(p.name, ParseHtmlPage(p.html, p.name));
        }
        // Unlike the build above, this one goes straight to a searchable index without passing
        // through the serialised bytes, and extraction is again part of the time.
        SearchIndex in_memory = std::move(builder).open(source);
        std::printf("in-memory build (extract, index, merge; searchable): %.2f s; %zu pages\n",
                    Seconds(t0), in_memory.page_count());
    }

    // Queries against the index opened in place from read-only memory, as from the book's
    // mapping.
    void* block =
        mmap(nullptr, index.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, not with a null pointer.
    if (block == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    // The copy has to come before mprotect. Once the pages are read-only, a write into the index
    // by the search code would stop the program instead of going unnoticed.
    std::memcpy(block, index.data(), index.size());
    mprotect(block, index.size(), PROT_READ);
    {
        const Bytes mapped(static_cast<const std::uint8_t*>(block), index.size());
        // What opening costs on the worker, checks included: the CRC-32 the package keeps
        // (a packed book), or quick_check (a book packed before the check was kept); the
        // median of 5 opens each.
        const auto median_open_ms = [&](std::uint32_t check) {
            std::vector<double> ms;
            for (int i = 0; i < 5; ++i) {
                const auto start = Clock::now();
                SearchIndex opened = SearchIndex::open(mapped, source, check);
                ms.push_back(Seconds(start) * 1e3);
            }
            std::sort(ms.begin(), ms.end());
            // The middle of the five sorted times.
            return ms[2];
        };
        std::vector<double> crc_ms;
        std::uint32_t check = 0;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            // Assigned in all five rounds with the same result, since the memory doesn't change;
            // the value then serves the opens below.
            check = Crc32(mapped);
            crc_ms.push_back(Seconds(start) * 1e3);
        }
        std::sort(crc_ms.begin(), crc_ms.end());
        std::printf("open from memory, %.1f MB: %.2f ms with the package's CRC-32 (of which the "
                    "CRC %.2f ms), %.2f ms with quick_check instead\n",
                    static_cast<double>(mapped.size()) / 1e6, median_open_ms(check), crc_ms[2],
                    median_open_ms(0));
        t0 = Clock::now();
        SearchIndex searcher = SearchIndex::open(mapped, source, check);
        std::printf("open from memory: %.3f ms\n", Seconds(t0) * 1e3);

        // Nothing has drawn from rng since the copy above was made from it, so this gives the same
        // queries as the file. A draw added in between would break that match.
        const std::vector<std::string> queries = make_queries(texts, rng);
        const char* const kinds[] = {"one word", "two words", "prefix", "phrase"};
        // Positions 0 to 29 are single words, 30 to 54 pairs, 55 to 79 prefixes and the rest
        // phrases, as both query makers lay them out.
        const auto kind_of = [](std::size_t i) { return i < 30 ? 0 : i < 55 ? 1 : i < 80 ? 2 : 3; };
        std::vector<std::size_t> totals(queries.size());
        for (bool snippets : {true, false}) {
            std::vector<double> all;
            std::vector<std::vector<double>> by_kind(4);
            double worst = 0;
            std::string worst_query;
            // Six rounds, of which the first is not timed into the figures: 5 rounds of 100
            // queries leave 500 samples, split 150, 125, 125 and 100 by kind.
            for (int round = 0; round < 6; ++round) {
                // No round finds the pages a previous one read.
                searcher.release_page_texts();
                for (std::size_t i = 0; i < queries.size(); ++i) {
                    const auto start = Clock::now();
                    const SearchResults r = searcher.search(queries[i], {.snippets = snippets});
                    const double ms = Seconds(start) * 1e3;
                    // Stored before the warm-up test and overwritten in each round, so what
                    // remains comes from the last round without snippets.
                    totals[i] = r.total;
                    if (round == 0) {
                        continue; // warm-up
                    }
                    all.push_back(ms);
                    by_kind[kind_of(i)].push_back(ms);
                    if (ms > worst) {
                        worst = ms;
                        worst_query = queries[i];
                    }
                }
            }
            const Timing t = Percentiles(all);
            std::printf(
                "queries %s snippets (100 queries x 5 rounds): median %.2f ms, p99 %.2f ms, "
                "max %.2f ms (%s)\n",
                snippets ? "with" : "without", t.median_ms, t.p99_ms, t.max_ms,
                worst_query.c_str());
            for (int k = 0; k < 4; ++k) {
                const Timing tk = Percentiles(by_kind[k]);
                std::printf("  %-9s median %.2f ms, p99 %.2f ms\n", kinds[k], tk.median_ms,
                            tk.p99_ms);
            }
        }
        // As typed: every keystroke of 20 two-word queries is a search of its own.
        {
            // Drops the page texts left from the rounds above, so that the first keystrokes don't
            // profit from them.
            searcher.release_page_texts();
            std::vector<double> keystrokes;
            // A generator of its own, so the typed queries depend on the vocabulary but not on how
            // many draws came before.
            Random typing(7);
            for (int i = 0; i < 20; ++i) {
                const std::vector<std::string>& words = !options.cjk ? vocabulary.words
                                                        : i % 2      ? cjk.japanese
                                                                     : cjk.chinese;
                // A common first word, among the 300 most frequent, and a second of any rank.
                const std::string full =
                    words[typing.below(300)] + " " + words[typing.below(words.size())];
                for (std::size_t n = 1; n <= full.size(); ++n) {
                    // A byte of the form 10xxxxxx at n means the cut would fall inside a
                    // character. For a first character of three bytes, n = 1 and 2 are skipped and
                    // n = 3 is searched. The test for n < size keeps the full query in.
                    if (options.cjk && n < full.size() && (full[n] & 0xC0) == 0x80) {
                        continue; // a character at a time
                    }
                    const auto start = Clock::now();
                    searcher.search(full.substr(0, n));
                    keystrokes.push_back(Seconds(start) * 1e3);
                }
            }
            const Timing t = Percentiles(keystrokes);
            std::printf("typing 20 two-word queries (%zu keystrokes, a search each, with "
                        "snippets): median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                        keystrokes.size(), t.median_ms, t.p99_ms, t.max_ms);
        }
        std::size_t with_hits = 0;
        for (std::size_t i = 0; i < queries.size(); ++i) {
            with_hits += totals[i] > 0;
        }
        std::printf(
            "queries with results: %zu of %zu; matching pages per query: median %zu, max "
            "%zu\n",
            with_hits, queries.size(),
            [&] {
                // Sorts a copy, because the samples printed below still need the totals in query
                // order.
                std::vector<std::size_t> s = totals;
                std::sort(s.begin(), s.end());
                return s[s.size() / 2];
            }(),
            *std::max_element(totals.begin(), totals.end()));
        // Every tenth query takes in all four kinds: three single words, three pairs, two prefixes
        // and two phrases.
        for (std::size_t i = 0; i < queries.size(); i += 10) {
            std::printf("  sample query %-28s %zu pages\n", ("'" + queries[i] + "'").c_str(),
                        totals[i]);
        }
    }
    // The braces above have already ended searcher, which reads this block, so it can be unmapped
    // here.
    munmap(block, index.size());
    std::printf("load average at end: %s\n", LoadAverage().c_str());
    return 0;
}

} // namespace
} // namespace vellumo

int main(int argc, char** argv) {
    vellumo::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails this test and falls through to the usage
        // message.
        if (arg == "--write-book" && i + 1 < argc) {
            options.write_book = argv[++i];
        } else if (arg == "--write-queries" && i + 1 < argc) {
            options.write_queries = argv[++i];
        } else if (arg == "--no-bench") {
            options.bench = false;
        } else if (arg == "--cjk") {
            options.cjk = true;
        } else if (!arg.empty() && arg[0] != '-') {
            // strtoul gives 0 for text that isn't a number, and the minimum raises that to 10. The
            // book is therefore never empty, which the link arithmetic and the query makers depend
            // on.
            options.pages = std::max<std::size_t>(std::strtoul(arg.c_str(), nullptr, 10), 10);
        } else {
            // Reached by an unknown option or an empty argument; 2 sets a usage error apart from
            // the 1 that Run returns on failure.
            std::fprintf(stderr, "usage: search_bench [pages] [--write-book DIR] "
                                 "[--write-queries FILE] [--no-bench] [--cjk]\n");
            return 2;
        }
    }
    return vellumo::Run(options);
}
