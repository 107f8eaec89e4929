set(APPLY_CORE_SOURCES
  apply/shell_script.cpp
  apply/backup_files.cpp)
set(APPLY_UI_SOURCES
  apply/backup_actions.cpp
  apply/apply_actions.cpp
  apply/restart_actions.cpp)
