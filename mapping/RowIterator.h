#pragma once

#include <cstddef>
#include <iterator>
#include <memory>

namespace quillmere::mapping {

// The end of a single-pass row range.
struct RowSentinel {};

// An input iterator that owns one run over rows (move-only), so the run's native statement lives
// exactly as long as someone steps it. Rows must offer `bool MoveNext()` (false when there is no
// further row) and `T& Current()`; the iterator equals the sentinel once MoveNext answers false.
template <class Rows, class T>
class RowIterator {
public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;

    RowIterator() = default;
    explicit RowIterator(std::unique_ptr<Rows> rows) : rows_(std::move(rows)) { Advance(); }
    RowIterator(RowIterator&&) noexcept = default;
    RowIterator& operator=(RowIterator&&) noexcept = default;

    T& operator*() const { return rows_->Current(); }
    T* operator->() const { return &rows_->Current(); }
    RowIterator& operator++() {
        Advance();
        return *this;
    }
    void operator++(int) { Advance(); }
    friend bool operator==(const RowIterator& it, RowSentinel) { return !it.rows_; }

private:
    void Advance() {
        if (rows_ && !rows_->MoveNext()) rows_.reset();
    }
    std::unique_ptr<Rows> rows_;
};

}  // namespace quillmere::mapping
