// Fuzzes the Exec path token rule in both readings: any Exec value, folder name and archive name.
// The search must never crash and only ever point into the value at the folder name as the value
// spells it; a rewrite must change nothing outside the token, must never put a line break into
// the value, and must be found naming an existing file ("OK") by the check that follows it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "text/FileMask.h"
#include "text/Path.h"
#include "recovery/ExecToken.h"

namespace {

using tarnwick::AnsiString;

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "Exec path token rule: %s\n", what);
    std::abort();
}

bool IsName(const AnsiString& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == AnsiString::npos &&
           name.find('\0') == AnsiString::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kMasks[] = {"*.7z", "*", "*.*", "g?me*"};
    const AnsiString mask = kMasks[input.ConsumeIntegralInRange<int>(0, 3)];
    const tarnwick::ExecReading reading =
        input.ConsumeBool() ? tarnwick::ExecReading::Desktop : tarnwick::ExecReading::Raw;
    const AnsiString folder = input.ConsumeRandomLengthString(40);
    const AnsiString archive = input.ConsumeRandomLengthString(40);
    std::set<AnsiString> files;  // storage-relative paths that exist
    for (int i = input.ConsumeIntegralInRange<int>(0, 2); i > 0; --i) {
        files.insert(folder + "/" + input.ConsumeRandomLengthString(40));
    }
    const AnsiString value = input.ConsumeRemainingBytesAsString();
    if (!IsName(folder)) {
        return 0;
    }
    const auto exists = [&](const AnsiString& path) { return files.count(path) != 0; };

    const tarnwick::ExecTokenSearch search =
        tarnwick::FindExecToken(value, folder, mask, exists, reading);
    if (search.outcome != tarnwick::TokenSearch::Found) {
        return 0;
    }
    const tarnwick::ExecToken& token = search.token;
    if (token.start + token.length > value.size() || token.length < token.folder.size() ||
        token.folder.empty() ||
        value.compare(token.start, token.folder.size(), token.folder) != 0 ||
        token.path.compare(0, folder.size(), folder) != 0) {
        Fault("the token does not start at the folder name inside the value");
    }
    if (exists(tarnwick::ReplaceDelimiters(token.path, '/')) || !IsName(archive) ||
        !tarnwick::MatchesMask(archive, mask)) {
        return 0;
    }
    const auto newToken = tarnwick::EncodeExecToken(folder, archive, token);
    if (!newToken) {
        return 0;
    }
    if (newToken->find_first_of("\r\n") != AnsiString::npos) {
        Fault("the new token holds a line break");
    }
    AnsiString rewritten = value;
    rewritten.replace(token.start, token.length, *newToken);

    files.insert(folder + "/" + archive);
    const tarnwick::ExecTokenSearch check =
        tarnwick::FindExecToken(rewritten, folder, mask, exists, reading);
    if (check.outcome != tarnwick::TokenSearch::Found) {
        Fault("the rewritten value has no token");
    }
    if (!exists(tarnwick::ReplaceDelimiters(check.token.path, '/'))) {
        Fault("the rewritten token does not name the archive");
    }
    return 0;
}
