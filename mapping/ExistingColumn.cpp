#include "mapping/ExistingColumn.h"

namespace quillmere::mapping {

const RecordDescription& ExistingColumn::Describe() {
    // The column names are those of SQLite's table_info listing, matched exactly.
    static const RecordDescription description =
        RecordDescription::For<ExistingColumn>("ExistingColumn")
            .Property(QUILLMERE_MEMBER(ExistingColumn, Name), StoreAsColumnAttribute("name"))
            .Property(QUILLMERE_MEMBER(ExistingColumn, NotNull), StoreAsColumnAttribute("notnull"))
            .Build();
    return description;
}

}  // namespace quillmere::mapping
