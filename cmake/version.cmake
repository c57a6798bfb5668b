# The one version of the project (project(VERSION) in the top CMakeLists) as a header for the
# programs: qmzip --version, the name changer's --help and its Windows version record (the
# resource compiler reads plain #defines only). The packages take the same number through CPack.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/project_version.h CONTENT [=[
#pragma once
#define QM_VERSION_MAJOR @PROJECT_VERSION_MAJOR@
#define QM_VERSION_MINOR @PROJECT_VERSION_MINOR@
#define QM_VERSION_PATCH @PROJECT_VERSION_PATCH@
#define QM_VERSION_STRING "@PROJECT_VERSION@"
]=] @ONLY)
add_library(qm_version INTERFACE)
target_include_directories(qm_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
