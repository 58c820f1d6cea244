#include "platform/resource/package.h"

#include <array>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/base/bytes.h"
#include "platform/base/case.h"
#include "platform/base/crc32.h"
#include "platform/base/utf16.h"
#include "platform/error.h"

namespace vellumo {
namespace {

// Explicit limits: anything beyond them is not a book this reader makes or reads.
constexpr std::size_t kMaxEntries = 1'000'000;
constexpr std::uint32_t kMaxHeaderSize = 64 * 1024;
constexpr std::size_t kMaxNameUnits = 1024;
// DataSize, HeaderSize, two numeric ids, DataVersion, MemoryFlags, LanguageId,
// Version and Characteristics.
constexpr std::uint32_t kMinHeaderSize = 32;
constexpr std::size_t kFixedTailSize = 16;

[[noreturn]] void Damaged(const std::string& what) {
    throw Error(ErrorCode::BadPackage, "the book package is damaged (" + what + ")");
}

[[noreturn]] void Mismatch(std::size_t pos, const std::string& what) {
    throw Error(ErrorCode::BadPackage, "the book package's index does not match the entry at "
                                       "byte " +
                                           std::to_string(pos) + " (" + what + ")");
}

std::size_t AlignUp4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// index 0: an entry reached through the index, whose place in the file order is unknown.
std::string EntryLabel(std::size_t index, std::size_t pos) {
    if (index == 0) {
        return "the entry at byte " + std::to_string(pos);
    }
    return "entry " + std::to_string(index) + ", at byte " + std::to_string(pos) + ",";
}

// A type or name field at `off` inside one entry's header; advances off.
ResId ReadId(const LeReader& header, std::size_t& off, std::size_t index, std::size_t pos,
             const char* what) {
    const auto label = [&] { return EntryLabel(index, pos); };
    const auto first = header.u16(off);
    if (!first) {
        Damaged(label() + " has a " + what + " that runs past its header");
    }
    if (*first == 0xFFFF) {
        const auto number = header.u16(off + 2);
        if (!number) {
            Damaged(label() + " has a " + what + " that runs past its header");
        }
        off += 4;
        return ResId::number(*number);
    }
    std::u16string text;
    for (std::size_t at = off;; at += 2) {
        const auto unit = header.u16(at);
        if (!unit) {
            Damaged(label() + " has a " + what + " without a terminating zero in its header");
        }
        if (*unit == 0) {
            break;
        }
        if (text.size() == kMaxNameUnits) {
            Damaged(label() + " has a " + what + " longer than " + std::to_string(kMaxNameUnits) +
                    " characters");
        }
        text += static_cast<char16_t>(*unit);
    }
    off += (text.size() + 1) * 2;
    return ResId::text(Utf16ToUtf8(text));
}

struct EntryHeader {
    ResId type;
    ResId name;
    std::uint16_t language = 0;
    std::size_t data_pos = 0;
    std::uint32_t data_size = 0;
};

// The one defensive reader of an entry header, used by the walk and by every lookup.
EntryHeader ReadEntryAt(Bytes res, std::size_t pos, std::size_t index) {
    const LeReader in(res);
    // Built only on the error paths, which keeps large books quick to walk.
    const auto label = [&] { return EntryLabel(index, pos); };
    const auto data_size = in.u32(pos);
    const auto header_size = in.u32(pos + 4);
    if (!data_size || !header_size) {
        Damaged(label() + " is cut off in its header");
    }
    if (*header_size < kMinHeaderSize) {
        Damaged(label() + " declares a header of " + std::to_string(*header_size) +
                " bytes, less than the " + std::to_string(kMinHeaderSize) + " every header needs");
    }
    if (*header_size % 4 != 0) {
        Damaged(label() + " declares a header size that is not a multiple of four");
    }
    if (*header_size > kMaxHeaderSize) {
        Damaged(label() + " declares a header of " + std::to_string(*header_size) + " bytes");
    }
    if (!in.has(pos, *header_size)) {
        Damaged(label() + " is cut off in its header");
    }
    const LeReader header(res.subspan(pos, *header_size));
    std::size_t off = 8;
    EntryHeader h;
    h.type = ReadId(header, off, index, pos, "type");
    h.name = ReadId(header, off, index, pos, "name");
    off = AlignUp4(off);
    if (!header.has(off, kFixedTailSize)) {
        Damaged(label() + " has names that run into its data");
    }
    h.language = *header.u16(off + 6);
    h.data_pos = pos + *header_size;
    h.data_size = *data_size;
    if (!in.has(h.data_pos, h.data_size)) {
        Damaged(label() + " runs past the end of the package (it declares " +
                std::to_string(h.data_size) + " bytes of data, " +
                std::to_string(in.size() - h.data_pos) + " are left)");
    }
    return h;
}

void CheckOpener(const EntryHeader& h) {
    if (h.data_size != 0 || !h.type.is_number() || h.type.number_value() != 0 ||
        !h.name.is_number() || h.name.number_value() != 0) {
        Damaged("it does not start with the empty entry that opens every resource file");
    }
}

struct WalkedEntry {
    ResEntry entry;
    std::size_t header_pos = 0;
};

// Every entry after the opener, each header checked, in file order.
std::vector<WalkedEntry> Walk(Bytes res) {
    if (res.empty()) {
        Damaged("it is empty");
    }
    std::vector<WalkedEntry> out;
    std::unordered_set<std::string> book_files; // CaseKeys of the book file names
    std::size_t pos = 0;
    for (std::size_t index = 1; pos < res.size(); ++index) {
        if (index > kMaxEntries + 1) {
            Damaged("it holds more than " + std::to_string(kMaxEntries) + " entries");
        }
        EntryHeader h = ReadEntryAt(res, pos, index);
        if (index == 1) {
            CheckOpener(h);
        } else {
            if (h.type.is_number() && h.type.number_value() == kResTypeBookFile &&
                !h.name.is_number() && !book_files.insert(CaseKey(h.name.text_value())).second) {
                Damaged(EntryLabel(index, pos) + " repeats the book file name " +
                        h.name.text_value());
            }
            const Bytes data = res.subspan(h.data_pos, h.data_size);
            out.push_back({ResEntry{std::move(h.type), std::move(h.name), h.language, data}, pos});
        }
        // The last entry's padding may be missing; anything shorter than a header is not.
        pos = std::min(AlignUp4(h.data_pos + h.data_size), res.size());
    }
    return out;
}

void AppendKeyPart(std::string& out, const ResId& id) {
    if (id.is_number()) {
        out += '\0';
        out += static_cast<char>(id.number_value() >> 8);
        out += static_cast<char>(id.number_value() & 0xFF);
    } else {
        out += '\x01';
        out += CaseKey(id.text_value());
        out += '\0';
    }
}

bool HasZero(const ResId& id) {
    return !id.is_number() && id.text_value().find('\0') != std::string::npos;
}

std::string_view AsText(Bytes b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

} // namespace

ResId ResId::number(std::uint16_t n) {
    ResId id;
    id.is_number_ = true;
    id.number_ = n;
    return id;
}

ResId ResId::text(std::string utf8) {
    ResId id;
    id.is_number_ = false;
    id.text_ = std::move(utf8);
    return id;
}

std::string ResId::to_string() const {
    return is_number_ ? std::to_string(number_) : text_;
}

bool ResId::matches(const ResId& other) const {
    if (is_number_ != other.is_number_) {
        return false;
    }
    return is_number_ ? number_ == other.number_ : EqualsIgnoringCase(text_, other.text_);
}

std::string PackageIndexKey(const ResId& type, const ResId& name) {
    std::string key;
    AppendKeyPart(key, type);
    AppendKeyPart(key, name);
    return key;
}

std::vector<std::uint8_t> EncodePackageIndex(const std::vector<IndexEntry>& entries) {
    if (entries.size() > kMaxEntries) {
        throw Error(ErrorCode::Overflow,
                    "a book package holds at most " + std::to_string(kMaxEntries) + " entries");
    }
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    std::size_t key_bytes = 0;
    for (const IndexEntry& e : entries) {
        keys.push_back(PackageIndexKey(e.type, e.name));
        key_bytes += keys.back().size();
    }
    if (key_bytes > 0xFFFFFFFFU) {
        throw Error(ErrorCode::Overflow, "the names of the book's entries are too long");
    }
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });

    const std::size_t table = kIndexHeaderSize + kIndexRecordSize * entries.size();
    std::vector<std::uint8_t> out(table);
    std::copy(kIndexMagic.begin(), kIndexMagic.end(), out.begin());
    LeWriter w(out);
    w.patch_u32(8, kIndexVersion);
    w.patch_u32(12, static_cast<std::uint32_t>(entries.size()));
    out.reserve(table + key_bytes);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const IndexEntry& e = entries[order[i]];
        const std::string& key = keys[order[i]];
        const std::size_t at = kIndexHeaderSize + kIndexRecordSize * i;
        w.patch_u32(at, static_cast<std::uint32_t>(out.size() - table));
        w.patch_u32(at + 4, static_cast<std::uint32_t>(key.size()));
        w.patch_u64(at + 8, e.header_offset);
        w.patch_u64(at + 16, e.data_offset);
        w.patch_u32(at + 24, e.data_size);
        w.patch_u32(at + 28, e.check);
        out.insert(out.end(), key.begin(), key.end());
    }
    return out;
}

bool HasEntryCheck(const ResId& type, const ResId& name) {
    return type.is_number() && type.number_value() == kResTypeSearchIndex && name.is_number() &&
           name.number_value() == kResSearchIndexName;
}

std::uint32_t EntryCheck(const ResId& type, const ResId& name, Bytes data) {
    return HasEntryCheck(type, name) ? Crc32(data) : 0;
}

std::vector<std::uint8_t> BuildPackageIndex(Bytes res) {
    std::vector<IndexEntry> entries;
    for (WalkedEntry& w : Walk(res)) {
        const std::uint32_t check = EntryCheck(w.entry.type, w.entry.name, w.entry.data);
        entries.push_back({std::move(w.entry.type), std::move(w.entry.name), w.header_pos,
                           static_cast<std::uint64_t>(w.entry.data.data() - res.data()),
                           static_cast<std::uint32_t>(w.entry.data.size()), check});
    }
    return EncodePackageIndex(entries);
}

struct ResourcePackage::Lazy {
    std::mutex mutex;
    std::optional<std::vector<ResEntry>> entries;
    // Entries handed out by find, by record; node-based, so the pointers stay valid.
    std::unordered_map<std::uint32_t, ResEntry> found;
    std::optional<Sha256Digest> digest;
};

ResourcePackage::ResourcePackage() : lazy_(std::make_unique<Lazy>()) {
    lazy_->entries.emplace();
}
ResourcePackage::ResourcePackage(ResourcePackage&&) noexcept = default;
ResourcePackage& ResourcePackage::operator=(ResourcePackage&&) noexcept = default;
ResourcePackage::~ResourcePackage() = default;

const Sha256Digest& ResourcePackage::index_digest() const {
    const std::lock_guard<std::mutex> lock(lazy_->mutex);
    if (!lazy_->digest) {
        // The count first, so that no split of one byte string into records and keys can
        // pass for another.
        std::array<std::uint8_t, 8> count{};
        for (std::size_t i = 0; i < count.size(); ++i) {
            count[i] = static_cast<std::uint8_t>(std::uint64_t{count_} >> (8 * i));
        }
        lazy_->digest = Sha256().update(count).update(records_).update(keys_).finish();
    }
    return *lazy_->digest;
}

ResourcePackage ResourcePackage::parse(Bytes res) {
    std::vector<WalkedEntry> walked = Walk(res);
    std::vector<IndexEntry> listed;
    listed.reserve(walked.size());
    for (const WalkedEntry& w : walked) {
        listed.push_back({w.entry.type, w.entry.name, w.header_pos,
                          static_cast<std::uint64_t>(w.entry.data.data() - res.data()),
                          static_cast<std::uint32_t>(w.entry.data.size())});
    }
    auto index = std::make_unique<const std::vector<std::uint8_t>>(EncodePackageIndex(listed));
    ResourcePackage package = with_index(res, *index);
    package.own_index_ = std::move(index);
    std::vector<ResEntry> entries;
    entries.reserve(walked.size());
    for (WalkedEntry& w : walked) {
        entries.push_back(std::move(w.entry));
    }
    package.lazy_->entries = std::move(entries);
    return package;
}

ResourcePackage ResourcePackage::with_index(Bytes res, Bytes index) {
    if (res.empty()) {
        Damaged("it is empty");
    }
    CheckOpener(ReadEntryAt(res, 0, 1));
    const LeReader in(index);
    if (index.size() < kIndexHeaderSize) {
        Damaged("its index is cut off at " + std::to_string(index.size()) + " bytes");
    }
    if (AsText(index.first(kIndexMagic.size())) != kIndexMagic) {
        Damaged("its index does not start with " + std::string(kIndexMagic));
    }
    const std::uint32_t version = *in.u32(8);
    if (version != kIndexVersion) {
        Damaged("its index has version " + std::to_string(version) +
                "; this reader reads version " + std::to_string(kIndexVersion));
    }
    const std::uint32_t count = *in.u32(12);
    if (count > kMaxEntries) {
        Damaged("its index counts " + std::to_string(count) + " entries, more than " +
                std::to_string(kMaxEntries));
    }
    const std::size_t table = kIndexRecordSize * count;
    if (table > index.size() - kIndexHeaderSize) {
        Damaged("its index counts " + std::to_string(count) + " entries, more than its " +
                std::to_string(index.size()) + " bytes can hold");
    }
    ResourcePackage package;
    package.lazy_->entries.reset(); // walked on demand
    package.res_ = res;
    package.count_ = count;
    package.records_ = index.subspan(kIndexHeaderSize, table);
    package.keys_ = index.subspan(kIndexHeaderSize + table);
    return package;
}

ResourcePackage ResourcePackage::from_file(Bytes file) {
    const auto where = find_package_trailer(file);
    if (!where) {
        throw Error(ErrorCode::BadPackage, "the program holds no book package");
    }
    const Bytes res = file.subspan(static_cast<std::size_t>(where->offset),
                                   static_cast<std::size_t>(where->size));
    if (!where->has_index) {
        return parse(res);
    }
    return with_index(res, file.subspan(static_cast<std::size_t>(where->index_offset),
                                        static_cast<std::size_t>(where->index_size)));
}

ResourcePackage::Record ResourcePackage::record(std::uint32_t i) const {
    // The table's extent was checked when the package was opened.
    const LeReader in(records_.subspan(std::size_t{i} * kIndexRecordSize, kIndexRecordSize));
    return Record{*in.u32(0), *in.u32(4), *in.u64(8), *in.u64(16), *in.u32(24), *in.u32(28)};
}

std::string_view ResourcePackage::key(std::uint32_t i) const {
    // Only the key's place is read here: the search probes many records, resolves one.
    const LeReader in(records_.subspan(std::size_t{i} * kIndexRecordSize, 8));
    const std::uint32_t offset = *in.u32(0);
    const std::uint32_t size = *in.u32(4);
    if (offset > keys_.size() || size > keys_.size() - offset) {
        Damaged("index record " + std::to_string(i) + " names a key outside the index");
    }
    return AsText(keys_.subspan(offset, size));
}

std::optional<std::uint32_t> ResourcePackage::lower_bound(std::string_view wanted) const {
    // In a sorted table every probe lies between the keys already seen on either side of
    // the one wanted; a probe outside them means the table is out of order.
    std::optional<std::string_view> below, above;
    std::uint32_t lo = 0;
    std::uint32_t hi = count_;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const std::string_view k = key(mid);
        if ((below && k < *below) || (above && k > *above)) {
            Damaged("its index is not in order (record " + std::to_string(mid) + ")");
        }
        if (k < wanted) {
            below = k;
            lo = mid + 1;
        } else {
            above = k;
            hi = mid;
        }
    }
    if (lo < count_ && key(lo) == wanted) {
        return lo;
    }
    return std::nullopt;
}

ResEntry ResourcePackage::resolve(std::uint32_t i, std::string_view wanted) const {
    const Record r = record(i);
    if (r.header_offset >= res_.size() || r.data_offset > res_.size() ||
        r.data_size > res_.size() - r.data_offset) {
        Damaged("index record " + std::to_string(i) + " points past the end of the package");
    }
    const auto pos = static_cast<std::size_t>(r.header_offset);
    EntryHeader h = ReadEntryAt(res_, pos, 0);
    if (PackageIndexKey(h.type, h.name) != wanted) {
        Mismatch(pos, "the index names another entry than " + h.type.to_string() + " " +
                          h.name.to_string());
    }
    if (h.data_pos != r.data_offset || h.data_size != r.data_size) {
        Mismatch(pos, "the index places its data elsewhere");
    }
    return ResEntry{std::move(h.type), std::move(h.name), h.language,
                    res_.subspan(h.data_pos, h.data_size), r.check};
}

std::optional<ResEntry> ResourcePackage::lookup(const ResId& type, const ResId& name) const {
    // No stored type or name holds a zero character; the key format relies on that.
    if (HasZero(type) || HasZero(name)) {
        return std::nullopt;
    }
    const std::string wanted = PackageIndexKey(type, name);
    const auto at = lower_bound(wanted);
    if (!at) {
        return std::nullopt;
    }
    return resolve(*at, wanted);
}

const std::vector<ResEntry>& ResourcePackage::entries() const {
    static const std::vector<ResEntry> kNone;
    if (!lazy_) {
        return kNone;
    }
    const std::lock_guard lock(lazy_->mutex);
    if (!lazy_->entries) {
        std::vector<ResEntry> all;
        for (WalkedEntry& w : Walk(res_)) {
            all.push_back(std::move(w.entry));
        }
        lazy_->entries = std::move(all);
    }
    return *lazy_->entries;
}

const ResEntry* ResourcePackage::find(const ResId& type, const ResId& name) const {
    if (!lazy_ || HasZero(type) || HasZero(name)) {
        return nullptr;
    }
    const std::string wanted = PackageIndexKey(type, name);
    const auto at = lower_bound(wanted);
    if (!at) {
        return nullptr;
    }
    {
        const std::lock_guard lock(lazy_->mutex);
        if (const auto it = lazy_->found.find(*at); it != lazy_->found.end()) {
            return &it->second;
        }
    }
    ResEntry entry = resolve(*at, wanted);
    const std::lock_guard lock(lazy_->mutex);
    return &lazy_->found.try_emplace(*at, std::move(entry)).first->second;
}

std::optional<Bytes> ResourcePackage::find_book_file(std::string_view name) const {
    const auto entry = lookup(ResId::number(kResTypeBookFile), ResId::text(std::string(name)));
    if (!entry) {
        return std::nullopt;
    }
    return entry->data;
}

void ResourcePackage::verify() const {
    const std::vector<WalkedEntry> walked = Walk(res_);
    if (walked.size() != count_) {
        Damaged("its index lists " + std::to_string(count_) + " entries, the package holds " +
                std::to_string(walked.size()));
    }
    std::vector<std::size_t> listed;
    listed.reserve(count_);
    for (std::uint32_t i = 0; i < count_; ++i) {
        const std::string_view k = key(i);
        if (i > 0 && k < key(i - 1)) {
            Damaged("its index is not in order (record " + std::to_string(i) + ")");
        }
        resolve(i, k);
        listed.push_back(static_cast<std::size_t>(record(i).header_offset));
    }
    std::sort(listed.begin(), listed.end());
    for (std::size_t i = 0; i < walked.size(); ++i) {
        // Walked positions ascend and are distinct, so any difference is an entry the
        // index leaves out (or lists twice).
        if (listed[i] != walked[i].header_pos) {
            Damaged("its index does not list " + EntryLabel(i + 2, walked[i].header_pos) +
                    " exactly once");
        }
    }
}

std::optional<PackageLocation> find_package_trailer(Bytes file) {
    const auto ends_with = [&](std::string_view magic) {
        return AsText(file.last(magic.size())) == magic;
    };
    const auto past_end = [] { Damaged("its trailer points past the end of the program file"); };
    const LeReader in(file);
    // Does [offset, offset + size) lie within the first `limit` bytes?
    const auto inside = [](std::uint64_t offset, std::uint64_t size, std::size_t limit) {
        return offset <= limit && size <= limit - offset;
    };
    if (file.size() >= kTrailerSize && ends_with(kTrailerMagic)) {
        const std::size_t at = file.size() - kTrailerSize;
        PackageLocation where{*in.u64(at), *in.u64(at + 8), true, *in.u64(at + 16),
                              *in.u64(at + 24)};
        if (!inside(where.offset, where.size, at) ||
            !inside(where.index_offset, where.index_size, at)) {
            past_end();
        }
        if (where.offset < where.index_offset + where.index_size &&
            where.index_offset < where.offset + where.size) {
            Damaged("its trailer places the index inside the package");
        }
        return where;
    }
    if (file.size() >= kLegacyTrailerSize && ends_with(kLegacyTrailerMagic)) {
        const std::size_t at = file.size() - kLegacyTrailerSize;
        PackageLocation where{*in.u64(at), *in.u64(at + 8)};
        if (!inside(where.offset, where.size, at)) {
            past_end();
        }
        return where;
    }
    return std::nullopt;
}

std::unique_ptr<BookImage> BookImage::open(const std::filesystem::path& executable) {
    auto image = std::make_unique<BookImage>(Key{});
    try {
        image->file_ = MappedFile::open(executable);
    } catch (const Error& e) {
        throw Error(ErrorCode::BadPackage,
                    std::string("the program file cannot be read (") + e.what() + ")");
    }
    const MappedFile& file = *image->file_;
    // A package without an index is walked through once; keep that walk from reading
    // ahead through the data and from leaving the book resident.
    const auto where = find_package_trailer(file.bytes());
    const bool walked = where && !where->has_index;
    if (walked) {
        file.advise_random_access(true);
    }
    image->package_ = ResourcePackage::from_file(file.bytes());
    image->package_bytes_ = where ? file.bytes().subspan(where->offset, where->size) : file.bytes();
    if (walked) {
        file.advise_random_access(false);
        file.release_resident_pages();
    }
    return image;
}

void BookImage::release_pages(Bytes range) const {
    if (file_) {
        file_->release_resident_pages(range);
    }
}

void BookImage::release_all_pages() const {
    if (file_) {
        file_->release_resident_pages();
    }
}

std::unique_ptr<BookImage> BookImage::from_res(Bytes res) {
    auto image = std::make_unique<BookImage>(Key{});
    image->package_ = ResourcePackage::parse(res);
    image->package_bytes_ = res;
    return image;
}

} // namespace vellumo
