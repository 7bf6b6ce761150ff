/*
 * Fills the settings record from the local store and describes to the mapping layer how its six
 * fields form the table "AppSettings".
 */
#include "data/AppSettings.h"

#include "data/LocalStore.h"

namespace quillmere::data {

// The stored record is read whole before the first assignment, so a load that throws leaves this
// one unchanged. A field missing from this list would keep its old value.
void AppSettings::LoadFromStore() {
    const AppSettings stored = LocalStore::LoadSettings();
    Setting1 = stored.Setting1;
    Setting2 = stored.Setting2;
    Setting3 = stored.Setting3;
    Setting4 = stored.Setting4;
    Setting5 = stored.Setting5;
    Setting6 = stored.Setting6;
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const mapping::RecordDescription& AppSettings::Describe() {
    static const mapping::RecordDescription description = mapping::RecordDescription::For<AppSettings>("AppSettings")
                                                              .Property(QUILLMERE_MEMBER(AppSettings, Setting1))
                                                              .Property(QUILLMERE_MEMBER(AppSettings, Setting2))
                                                              .Property(QUILLMERE_MEMBER(AppSettings, Setting3))
                                                              .Property(QUILLMERE_MEMBER(AppSettings, Setting4))
                                                              .Property(QUILLMERE_MEMBER(AppSettings, Setting5))
                                                              .Property(QUILLMERE_MEMBER(AppSettings, Setting6))
                                                              .Build();
    return description;
}

}  // namespace quillmere::data
