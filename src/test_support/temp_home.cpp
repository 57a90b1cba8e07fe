// The temporary per-user folder and its variables.
#include "test_support/temp_home.hpp"

namespace larkspur::test_support {

TempHome::TempHome(std::string_view what)
    : m_folder(what),
      m_home("HOME", m_folder.path().string()),
      m_config("XDG_CONFIG_HOME", (m_folder / "config").string()),
      m_data("XDG_DATA_HOME", (m_folder / "data").string()) {}

}  // namespace larkspur::test_support
