/*
 * Maps dialog ids to the addresses of their templates. Registration objects fill the map during
 * static initialisation and the lookups read it; being function-local, it exists before the first
 * registration.
 */
#include "gui/platform/DialogTemplate.h"

#include <map>

namespace pingtide::res {
namespace {

std::map<int, const DialogTemplate*>& Registry() {
    static std::map<int, const DialogTemplate*> registry;
    return registry;
}

}  // namespace

// Registering an id again replaces the earlier address.
DialogTemplateRegistration::DialogTemplateRegistration(int id, const DialogTemplate* tpl) { Registry()[id] = tpl; }

const DialogTemplate* FindDialogTemplate(int id) {
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second;
}

std::vector<int> RegisteredDialogTemplateIds() {
    std::vector<int> ids;
    for (const auto& [id, tpl] : Registry()) ids.push_back(id);
    return ids;
}

}  // namespace pingtide::res
