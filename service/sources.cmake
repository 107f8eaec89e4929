set(SERVICE_CORE_SOURCES
  service/command_runner.cpp
  service/units.cpp
  service/status_report.cpp)
set(SERVICE_UI_SOURCES
  service/service_actions.cpp)
