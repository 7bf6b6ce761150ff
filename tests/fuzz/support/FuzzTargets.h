#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The fuzz targets: one plain function over bytes per input boundary of the program. Each runs the
// real code on the input and holds the result against an oracle written from the input's format;
// a broken contract aborts through Fail (see FuzzCheck.h). Each returns 0, as libFuzzer expects.
//
// The same functions serve libFuzzer (engine/LibFuzzerEntry.cpp) and the replay of the checked-in
// corpus (replay/ReplayMain.cpp); the corpus of target <name> lives in tests/fuzz/corpus/<name>/.
namespace quillmere::fuzz {

// The lookup list file: written to the list folder, imported, read back from the database.
int FuzzLookupList(const std::uint8_t* data, std::size_t size);
// The catalogue list file: written to the list folder, imported, read back from the database.
int FuzzCatalogList(const std::uint8_t* data, std::size_t size);
// Time stamps and six-digit times: parsing, formatting, the shift, both shown forms.
int FuzzTimeStamps(const std::uint8_t* data, std::size_t size);
// The upload block built from values taken from the input, parsed back to them.
int FuzzUploadBlock(const std::uint8_t* data, std::size_t size);
// The entry edit page's normalisation of a typed time.
int FuzzEditValue(const std::uint8_t* data, std::size_t size);
// A reply's bytes decoded as UTF-8, the white-space trim and the UTF-16 count.
int FuzzReplyDecoding(const std::uint8_t* data, std::size_t size);
// Values of every mapped type through a table and back, in both date modes, as record fields and
// as statement arguments.
int FuzzValueRoundTrip(const std::uint8_t* data, std::size_t size);
// A small database file damaged as the input says, its table's rows read past the damage and held
// against what SQLite reads by row id.
int FuzzStoredRows(const std::uint8_t* data, std::size_t size);
// A database of the store damaged under its open connection, met by reading each table and taken over.
int FuzzStoreTakeOver(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    std::string_view Name;  // also the name of its corpus folder
    int (*Run)(const std::uint8_t* data, std::size_t size);
};

// Every target, by name.
std::span<const FuzzTarget> AllTargets();
const FuzzTarget* FindTarget(std::string_view name);

}  // namespace quillmere::fuzz
