#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Takes typed values one after another from a fuzz input. Past the end every value is zero or empty,
// so any input, however short, describes one complete case.
namespace quillmere::fuzz {

class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return at_ >= size_; }

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool Flag() { return (Byte() & 1) != 0; }

    // The next sizeof(T) bytes as T's bits (little-endian as read; any bit pattern, NaNs included).
    template <class T>
    T Bits() {
        unsigned char raw[sizeof(T)] = {};
        const std::size_t available = at_ < size_ ? std::min(sizeof(T), size_ - at_) : 0;
        if (available > 0) std::memcpy(raw, data_ + at_, available);
        at_ += available;
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

    // A text of up to `limit` bytes: one length byte, then that many bytes (fewer at the end).
    std::string Text(std::size_t limit = 255) {
        std::size_t length = Byte();
        if (length > limit) length %= limit + 1;
        std::string text;
        while (length-- > 0 && !AtEnd()) text.push_back(static_cast<char>(Byte()));
        return text;
    }

    // No value when the next byte's lowest bit is clear, else a Text.
    std::optional<std::string> OptionalText(std::size_t limit = 255) {
        if (!Flag()) return std::nullopt;
        return Text(limit);
    }

    // What is left of the input.
    std::string_view Rest() {
        const std::string_view rest(reinterpret_cast<const char*>(data_) + at_,
                                    at_ < size_ ? size_ - at_ : 0);
        at_ = size_;
        return rest;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace quillmere::fuzz
