// Does one piece of work and prints the process's peak resident memory, so that each piece is
// measured in a fresh process of its own (bench/peak-memory.sh runs them all):
//
//   quillmere_peak_memory fill <database> <rows>           stores <rows> benchmark rows (raw C API)
//   quillmere_peak_memory read <how> <database>            reads them all into one list; <how> is
//       raw            the raw C API
//       mapping-eager  the mapping layer's query, the list it reads handed over (ToList)
//       mapping-eager-enumerated  the same query enumerated, its rows moved into the caller's list
//       mapping-list   the mapping layer's query by SQL text, its list as it gives it
//       mapping-lazy   the mapping layer's lazy query, stepped into the caller's list
//   quillmere_peak_memory catalogue <documents> <lines>    writes a catalogue list file of <lines> lines;
//       "largest" for <lines>: the longest one the service may send (its reply limit, 64 MiB)
//   quillmere_peak_memory import <how> <documents>         imports it into a database in <documents>;
//       raw            the raw C API (keeping a well-formed file as read, as the application does)
//       mapping        the application's list import
//       mapping-lookup the application's import of the lookup list (see "lookup")
//   quillmere_peak_memory lookup <documents>               writes the longest lookup list file the service
//                                                          may send (64 MiB) beside the catalogue
//   quillmere_peak_memory sync <documents> <lists>         one synchronisation into a new database in
//       <documents> with a local service (a process of its own) that sends the list files of the folder <lists>
//   quillmere_peak_memory idle                             nothing: what every process needs anyway
//
// Every run prints "<peak resident memory in KiB> <rows or items>".

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchRow.h"
#include "bench/CatalogFile.h"
#include "bench/ListService.h"
#include "bench/MappedSchema.h"
#include "bench/RawSqlite.h"
#include "bench/RowLibraries.h"
#include "data/CatalogItem.h"
#include "data/DocumentFiles.h"
#include "data/ListImport.h"
#include "data/LocalStore.h"
#include "data/Synchronisation.h"
#include "data/TextFormats.h"
#include "data/WebService.h"

namespace {

using namespace quillmere::bench;
namespace data = quillmere::data;

long PeakKibibytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::size_t Read(std::string_view how, const std::string& path) {
    if (how == "raw") {
        sqlite3* db = OpenRaw(path);
        const std::size_t rows = RawReadAll(db).size();
        sqlite3_close(db);
        return rows;
    }
    MappingLibrary library(path);
    if (how == "mapping-eager") return library.ReadEager().size();
    if (how == "mapping-eager-enumerated") return library.ReadEagerEnumerated().size();
    if (how == "mapping-list") return library.ReadList().size();
    if (how == "mapping-lazy") return library.ReadLazy().size();
    throw std::invalid_argument("unknown way of reading: " + std::string(how));
}

std::string CatalogueFilePath() {
    return data::DocumentFiles::GetFolder(data::ListImport::ListFolderName) +
           std::string(data::ListImport::CatalogListFile);
}

std::size_t Import(std::string_view how, const std::string& documents) {
    ::setenv("XDG_DATA_HOME", documents.c_str(), 1);
    const char* countSql = R"(SELECT count(*) FROM "CatalogItem")";
    if (how == "raw") {
        sqlite3* db = OpenRaw(data::DocumentFiles::GetFolder("raw") + "raw.db3");
        Exec(db, CreateTableSql<data::CatalogItem>().c_str());
        std::size_t items = 0;
        {
            KeptStatement insert(CatalogueInsertSql);
            RawImportCatalogue(db, insert, CatalogueFilePath());
            sqlite3_stmt* count = Prepare(db, countSql);
            sqlite3_step(count);
            items = static_cast<std::size_t>(sqlite3_column_int(count, 0));
            sqlite3_finalize(count);
        }
        sqlite3_close(db);
        return items;
    }
    if (how == "mapping-lookup") {
        data::LocalStore::Open();
        data::TextFormats::ImportLookupItems();
        return static_cast<std::size_t>(
            data::LocalStore::Database()->ExecuteSqlScalar<std::int32_t>(R"(SELECT count(*) FROM "LookupItem")"));
    }
    if (how != "mapping") throw std::invalid_argument("unknown way of importing: " + std::string(how));
    data::LocalStore::Open();
    data::TextFormats::ImportCatalogItems();
    return static_cast<std::size_t>(data::LocalStore::Database()->ExecuteSqlScalar<std::int32_t>(countSql));
}

// A lookup list of short questions, as long as the service may send (see data/ListImport.h).
std::size_t WriteLargestLookupList(const std::string& documents) {
    ::setenv("XDG_DATA_HOME", documents.c_str(), 1);
    const std::string end = std::string(data::ListImport::ListEndMarker) + "\n";
    std::string text = "questions\nshort\n";
    for (std::size_t line = 2; line < data::ListImport::ShortHeaderStartLine; ++line) text += "filler\n";
    const std::size_t limit = data::WebLimits{}.MaxReplyBytes;
    text.reserve(limit);
    std::size_t questions = 0;
    for (;; ++questions) {
        const std::string next = "Question " + std::to_string(questions + 1) + "\n";
        if (text.size() + next.size() + end.size() > limit) break;
        text += next;
    }
    text += end;
    data::DocumentFiles::WriteText(data::ListImport::ListFolderName, data::ListImport::LookupListFile, text);
    return questions;
}

// One synchronisation as the menu runs it, against a service that sends both list files of `lists`.
std::size_t Synchronise(const std::string& documents, const std::string& lists) {
    const ListService service(lists);  // forked before this process holds anything of its own
    ::setenv("XDG_DATA_HOME", documents.c_str(), 1);
    data::WebService::SetSyncAddress(service.Address());
    data::LocalStore::Open();
    const data::SyncOutcome outcome = data::Synchronisation::Run(data::AppSettings(), {});
    using Kind = data::SyncStepEnd::Kind;
    if (outcome.Upload.What != Kind::Done || outcome.CatalogList.What != Kind::Done ||
        outcome.LookupList.What != Kind::Done) {
        throw std::runtime_error("the synchronisation did not receive and save both lists");
    }
    return static_cast<std::size_t>(data::LocalStore::Database()->ExecuteSqlScalar<std::int32_t>(
        R"(SELECT (SELECT count(*) FROM "CatalogItem") + (SELECT count(*) FROM "LookupItem"))"));
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quillmere_peak_memory fill <database> <rows> | read <how> <database> |\n"
                 "       catalogue <documents> <lines>|largest | import <how> <documents> | lookup <documents> |\n"
                 "       sync <documents> <lists> | idle\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t count = 0;
    try {
        if (args.size() == 3 && args[0] == "fill") {
            RawLibrary library(args[1]);
            const auto rows = MakeRows(std::stoi(args[2]));
            RawInsert(library.Handle(), rows);
            count = rows.size();
        } else if (args.size() == 3 && args[0] == "read") {
            count = Read(args[1], args[2]);
        } else if (args.size() == 3 && args[0] == "catalogue") {
            ::setenv("XDG_DATA_HOME", args[1].c_str(), 1);
            int lines = 0;
            const std::string text = args[2] == "largest"
                                         ? MakeCatalogueTextUpTo(data::WebLimits{}.MaxReplyBytes, lines)
                                         : MakeCatalogueText(lines = std::stoi(args[2]));
            data::DocumentFiles::WriteText(data::ListImport::ListFolderName, data::ListImport::CatalogListFile, text);
            count = static_cast<std::size_t>(CatalogueRows(lines));
        } else if (args.size() == 3 && args[0] == "import") {
            count = Import(args[1], args[2]);
        } else if (args.size() == 2 && args[0] == "lookup") {
            count = WriteLargestLookupList(args[1]);
        } else if (args.size() == 3 && args[0] == "sync") {
            count = Synchronise(args[1], args[2]);
        } else if (!(args.size() == 1 && args[0] == "idle")) {
            return Usage();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillmere_peak_memory: %s\n", error.what());
        return 1;
    }
    std::printf("%ld %zu\n", PeakKibibytes(), count);
    return 0;
}
