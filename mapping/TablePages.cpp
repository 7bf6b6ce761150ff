#include "mapping/TablePages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

namespace quillmere::mapping {
namespace {

constexpr std::int64_t FirstRowid = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t LastRowid = std::numeric_limits<std::int64_t>::max();

// SQLite's file format: the header of the first page, and the header of a b-tree page.
constexpr std::size_t FileHeaderSize = 100;
constexpr std::size_t PageSizeOffset = 16;
constexpr std::size_t ReservedBytesOffset = 20;
constexpr std::size_t SmallestPage = 512;
constexpr std::size_t LargestPage = 65536;
constexpr std::size_t SmallestUsableSize = 480;
constexpr std::uint8_t InteriorTablePage = 0x05;
constexpr std::uint8_t LeafTablePage = 0x0D;
constexpr std::size_t CellCountOffset = 3;
constexpr std::size_t RightChildOffset = 8;
constexpr std::size_t LeafHeaderSize = 8;
constexpr std::size_t InteriorHeaderSize = 12;
constexpr std::size_t LongestVarint = 9;
// Zeros after each page read, so that a cell at the very end of a page can be parsed like any
// other: SQLite too reads a little past a page of a damaged file before it finds the fault.
constexpr std::size_t Padding = 32;

// The file's bytes, page by page, read with an offset of their own so that no reading position is
// shared between reads.
class PageSource {
  public:
    explicit PageSource(const std::string& path) : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (descriptor_ < 0) return;
        unsigned char header[FileHeaderSize] = {};
        struct stat status {};
        if (!ReadAt(0, header, sizeof header) || ::fstat(descriptor_, &status) != 0) return;
        const std::size_t size =
            static_cast<std::size_t>(header[PageSizeOffset]) << 8 | header[PageSizeOffset + 1];
        const std::size_t pageSize = size == 1 ? LargestPage : size;
        if (pageSize < SmallestPage || pageSize > LargestPage || (pageSize & (pageSize - 1)) != 0) return;
        const std::size_t reserved = header[ReservedBytesOffset];
        if (pageSize < reserved + SmallestUsableSize) return;
        pageSize_ = pageSize;
        usableSize_ = pageSize - reserved;
        // A page cut short at the end of the file is read with zeros in place of what is missing, as
        // SQLite reads it.
        const auto fileSize = static_cast<std::uint64_t>(status.st_size);
        pageCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            (fileSize + pageSize - 1) / pageSize, std::numeric_limits<std::uint32_t>::max()));
        page_.assign(pageSize + Padding, 0);
    }
    ~PageSource() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    bool Usable() const { return pageSize_ != 0; }
    std::size_t PageSize() const { return pageSize_; }
    std::size_t UsableSize() const { return usableSize_; }
    std::uint32_t PageCount() const { return pageCount_; }
    std::int64_t PagesRead() const { return pagesRead_; }

    // Page `number` (from 1) followed by `Padding` zeros; empty when the file has no such page or
    // it cannot be read.
    const std::vector<unsigned char>* Page(std::uint32_t number) {
        if (number == 0 || number > pageCount_) return nullptr;
        ++pagesRead_;
        const auto start = static_cast<std::uint64_t>(number - 1) * pageSize_;
        const std::optional<std::size_t> read = ReadAt(start, page_.data(), pageSize_);
        if (!read) return nullptr;
        std::fill(page_.begin() + static_cast<std::ptrdiff_t>(*read), page_.end(), 0);
        return &page_;
    }

  private:
    // Reads up to `count` bytes at `offset`, fewer at the end of the file; how many it read.
    std::optional<std::size_t> ReadAt(std::uint64_t offset, unsigned char* into, std::size_t count) const {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t read =
                ::pread(descriptor_, into + done, count - done, static_cast<off_t>(offset + done));
            if (read < 0 && errno == EINTR) continue;
            if (read < 0) return std::nullopt;
            if (read == 0) break;
            done += static_cast<std::size_t>(read);
        }
        return done;
    }

    int descriptor_;
    std::size_t pageSize_ = 0;
    std::size_t usableSize_ = 0;
    std::uint32_t pageCount_ = 0;
    std::int64_t pagesRead_ = 0;
    std::vector<unsigned char> page_;
};

std::uint32_t BigEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// SQLite's variable-length integer at `at`; `at` moves past it. The page's padding lets every varint
// that starts inside the page be read whole.
std::int64_t Varint(const std::vector<unsigned char>& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < LongestVarint; ++i) {
        const unsigned char byte = bytes[at++];
        if (i == LongestVarint - 1) return static_cast<std::int64_t>(value << 8 | byte);
        value = value << 7 | (byte & 0x7FU);
        if ((byte & 0x80U) == 0) break;
    }
    return static_cast<std::int64_t>(value);
}

// One b-tree page of a table as its bytes say, read as freely as SQLite reads it (a cell pointer
// outside the cell area is followed, as SQLite follows it), and whether it is laid out as SQLite
// writes pages.
struct ParsedPage {
    enum class Kind { Other, Interior, Leaf };
    Kind Type = Kind::Other;
    // Cells in the cell area, inside the usable bytes, at least one, keys rising.
    bool Tidy = false;
    std::vector<std::int64_t> Keys;  // a leaf's row ids; an interior page's keys
    std::vector<std::uint32_t> Children;
    std::uint32_t RightChild = 0;
};

ParsedPage Parse(const std::vector<unsigned char>& page, std::uint32_t number, std::size_t pageSize,
                 std::size_t usableSize) {
    ParsedPage parsed;
    const std::size_t header = number == 1 ? FileHeaderSize : 0;
    if (page[header] == InteriorTablePage)
        parsed.Type = ParsedPage::Kind::Interior;
    else if (page[header] == LeafTablePage)
        parsed.Type = ParsedPage::Kind::Leaf;
    else
        return parsed;
    const bool interior = parsed.Type == ParsedPage::Kind::Interior;
    const std::size_t cellArray = header + (interior ? InteriorHeaderSize : LeafHeaderSize);
    const std::size_t declared = BigEndian(page, header + CellCountOffset, 2);
    const std::size_t cells = std::min(declared, (pageSize - cellArray) / 2);
    const std::size_t cellArea = cellArray + 2 * declared;
    bool tidy = cells == declared && cells > 0 && cellArea <= usableSize;
    if (interior) parsed.RightChild = BigEndian(page, header + RightChildOffset, 4);
    parsed.Keys.reserve(cells);
    if (interior) parsed.Children.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const std::size_t pointer = BigEndian(page, cellArray + 2 * i, 2);
        std::size_t at = pointer & (pageSize - 1);
        tidy = tidy && at == pointer && at >= cellArea;
        if (interior) {
            parsed.Children.push_back(BigEndian(page, at, 4));
            at += 4;
        } else {
            Varint(page, at);  // the payload's size
        }
        const std::int64_t key = Varint(page, at);
        tidy = tidy && at <= usableSize && (parsed.Keys.empty() || key > parsed.Keys.back());
        parsed.Keys.push_back(key);
    }
    parsed.Tidy = tidy;
    return parsed;
}

// The row id after `key`, if there is one.
std::optional<std::int64_t> After(std::int64_t key) {
    if (key == LastRowid) return std::nullopt;
    return key + 1;
}

// Follows the tree from its root, depth first and in key order, each page once.
class TreeWalk {
  public:
    explicit TreeWalk(PageSource& source) : source_(source), visited_(source.PageCount() + std::size_t{1}) {}

    TablePages Walk(std::uint32_t root) {
        pending_.push_back({root, FirstRowid, LastRowid, true});
        while (!pending_.empty()) {
            const Reference reference = pending_.back();
            pending_.pop_back();
            Follow(reference);
        }
        std::sort(result_.LooseRowids.begin(), result_.LooseRowids.end());
        result_.LooseRowids.erase(std::unique(result_.LooseRowids.begin(), result_.LooseRowids.end()),
                                  result_.LooseRowids.end());
        result_.PagesRead = source_.PagesRead();
        return std::move(result_);
    }

  private:
    // A child pointer met on the way. Only a reference in order, through interior pages in order,
    // has a range of its own; the others are followed for the row ids their leaves hold.
    struct Reference {
        std::uint32_t Page;
        std::int64_t First;
        std::int64_t Last;
        bool InOrder;
    };

    void Follow(Reference reference) {
        if (reference.InOrder && reference.First > reference.Last) {
            // No row id leads there on this way, but SQLite's scan still steps through the page, and
            // another way may lead to the pages below it, which are followed only once.
            stepsAside_ = true;
            reference.InOrder = false;
        }
        const std::vector<unsigned char>* page = nullptr;
        if (reference.Page <= source_.PageCount() && !visited_[reference.Page]) {
            visited_[reference.Page] = true;
            page = source_.Page(reference.Page);
        }
        if (page == nullptr) {
            if (reference.InOrder) AddStretch(reference, {});
            return;
        }
        ParsedPage parsed = Parse(*page, reference.Page, source_.PageSize(), source_.UsableSize());
        switch (parsed.Type) {
            case ParsedPage::Kind::Leaf:
                FollowLeaf(reference, std::move(parsed));
                return;
            case ParsedPage::Kind::Interior:
                FollowInterior(reference, parsed);
                return;
            case ParsedPage::Kind::Other:
                if (reference.InOrder) AddStretch(reference, {});
                return;
        }
    }

    void FollowLeaf(const Reference& reference, ParsedPage leaf) {
        const bool inRange =
            !leaf.Keys.empty() && leaf.Keys.front() >= reference.First && leaf.Keys.back() <= reference.Last;
        if (reference.InOrder && leaf.Tidy && inRange) {
            AddStretch(reference, std::move(leaf.Keys));
            return;
        }
        result_.LooseRowids.insert(result_.LooseRowids.end(), leaf.Keys.begin(), leaf.Keys.end());
        if (reference.InOrder) AddStretch(reference, {});
    }

    void FollowInterior(const Reference& reference, const ParsedPage& interior) {
        const bool inOrder = reference.InOrder && interior.Tidy;
        if (reference.InOrder && !inOrder) AddStretch(reference, {});
        // Each child holds the row ids after the key before its own, up to its own key; the right
        // child those after the last key. Pushed last first, so that they are followed in key order.
        const std::size_t count = interior.Keys.size();
        for (std::size_t i = count + 1; i-- > 0;) {
            Reference child{i < count ? interior.Children[i] : interior.RightChild, 1, 0, inOrder};
            const std::optional<std::int64_t> first = i == 0 ? reference.First : After(interior.Keys[i - 1]);
            if (inOrder && first) {
                child.First = std::max(*first, reference.First);
                child.Last = i < count ? std::min(interior.Keys[i], reference.Last) : reference.Last;
            }
            pending_.push_back(child);
        }
    }

    void AddStretch(const Reference& reference, std::vector<std::int64_t> leafRowids) {
        std::vector<RowidStretch>& stretches = result_.Stretches;
        const bool inOrder = !leafRowids.empty();
        const bool previousInOrder = !stretches.empty() && stretches.back().InOrder;
        if (!inOrder && !stretches.empty() && !previousInOrder) {
            stretches.back().Last = reference.Last;  // one stretch for neighbours not in order
        } else {
            RowidStretch stretch;
            stretch.First = reference.First;
            stretch.Last = reference.Last;
            stretch.InOrder = inOrder;
            stretch.FollowsPrevious = inOrder && previousInOrder && !stepsAside_;
            stretch.LeafRowids = std::move(leafRowids);
            stretches.push_back(std::move(stretch));
        }
        stepsAside_ = false;
    }

    PageSource& source_;
    std::vector<bool> visited_;
    std::vector<Reference> pending_;
    TablePages result_;
    bool stepsAside_ = false;  // a reference with no row ids met since the last stretch
};

}  // namespace

TablePages ReadTablePages(const std::string& path, std::uint32_t rootPage) {
    PageSource source(path);
    if (!source.Usable()) {
        TablePages nothing;
        nothing.Stretches.push_back({FirstRowid, LastRowid, false, {}, false});
        return nothing;
    }
    return TreeWalk(source).Walk(rootPage);
}

}  // namespace quillmere::mapping
