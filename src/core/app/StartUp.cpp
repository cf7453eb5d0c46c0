/*
 * Fills the program directory at start; a failed picture copy is ignored and the path still
 * returned.
 */
#include "core/app/StartUp.h"

#include "core/app/BlogList.h"
#include "core/app/Paths.h"
#include "core/app/ProgramDir.h"

namespace pingtide {

std::string PrepareProgramDir() {
    const std::string dir = Location(Folder::Program);
    EnsureDefaultPingSites(dir);
    CopySharedFileIfMissing(dir, kGlobeGraphicFile);
    return dir;
}

}  // namespace pingtide
