// Points the XDG folders at a fresh temporary folder for the life of a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class ShellTestFolders {
public:
    ShellTestFolders() {
        m_base = ::testing::TempDir() + "shellXXXXXX";
        if (::mkdtemp(m_base.data()) == nullptr) {
            ADD_FAILURE() << "no temporary folder";
        }
        Save("XDG_CONFIG_HOME", m_base + "/config");
        Save("XDG_DATA_HOME", m_base + "/data");
        Save("XDG_CONFIG_DIRS", m_base + "/system");
    }
    ~ShellTestFolders() {
        for (int i = 0; i < m_count; ++i) {
            if (m_had[i]) {
                ::setenv(m_names[i], m_old[i].c_str(), 1);
            } else {
                ::unsetenv(m_names[i]);
            }
        }
        [[maybe_unused]] const int rc = std::system(("rm -rf '" + m_base + "'").c_str());
    }
    ShellTestFolders(const ShellTestFolders&) = delete;
    ShellTestFolders& operator=(const ShellTestFolders&) = delete;

    const std::string& Base() const { return m_base; }

private:
    void Save(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_names[m_count] = name;
        m_had[m_count] = old != nullptr;
        m_old[m_count] = old != nullptr ? old : "";
        ++m_count;
        ::setenv(name, value.c_str(), 1);
    }

    std::string m_base;
    const char* m_names[3] = {};
    std::string m_old[3];
    bool m_had[3] = {};
    int m_count = 0;
};

// The whole text of a file, empty when it cannot be read.
std::string ShellReadFile(const std::string& path);
// Writes the text as the whole file (making its folder).
void ShellWriteFile(const std::string& path, const std::string& text);
