#include "app/InstalledProgram.h"

namespace tarnwick {

bool IsInstalledProgramFolder(const AnsiString& folder) {
    const AnsiString path = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    for (const char* system : {"/bin/", "/sbin/"}) {
        if (path == system) {
            return true;
        }
    }
    for (const char* tree : {"/usr/", "/opt/", "/snap/", "/app/", "/nix/"}) {
        // The tree's own top is no program folder, but anything below it is.
        const AnsiString top(tree);
        if (path.size() > top.size() && path.compare(0, top.size(), top) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace tarnwick
