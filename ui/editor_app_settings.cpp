/*
 * Records the last opened settings file both in memory and in the saved application settings.
 */
#include "ui/editor_app.h"

#include "core/files/paths.h"
#include "core/files/settings_store.h"

void EditorApp::_remember_config_path(const QString &path)
{
    remembered_path_ = path;
    set_setting(app_settings_, LAST_CONFIG_PATH_KEY, normal_form(path));
    write_app_settings(app_settings_);
}
