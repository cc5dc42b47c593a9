#pragma once
// The current user's registry (HKEY_CURRENT_USER), kept in one file in the registry export
// format. Each object reads the file once for its reads. Every change reads the file afresh and
// rewrites it whole and atomically, keeping every other key, value and comment; writers in other
// processes wait meanwhile, so none of their changes is lost.
#include "RegistryFormat.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// CORVANE_REGISTRY when set, else $XDG_CONFIG_HOME/CorvaneQV/registry.reg (~/.config when the
// variable is unset).
std::string RegistryFilePath();

class Registry {
public:
    // Positioned on `baseKey` (e.g. "Software"), which always exists. A missing file is an empty
    // registry; an unreadable or malformed one raises, naming the file (and the line).
    explicit Registry(std::string baseKey, std::string filePath = RegistryFilePath());

    // Sub keys are paths below the base key, parts separated by backslashes.
    bool KeyExists(std::string_view subKey) const;
    // Empty when the key or the value is missing.
    std::optional<RegistryValue> ReadValue(std::string_view subKey, std::string_view name) const;
    // The text of a REG_SZ or (unexpanded) REG_EXPAND_SZ value up to its first zero; empty
    // when the key or the value is missing. Raises "Invalid data type for '<name>'" for another
    // kind with content.
    std::optional<std::string> ReadString(std::string_view subKey, std::string_view name) const;

    // Creates the key and any missing parent; raises "Failed to create key <subKey>".
    void CreateKey(std::string_view subKey);
    // Writes a REG_SZ value into an existing key, replacing a value of that name whatever its
    // kind; raises "Failed to set data for '<name>'".
    void WriteString(std::string_view subKey, std::string_view name, std::string_view text);

    const std::string& FilePath() const { return m_filePath; }

private:
    std::string FullPath(std::string_view subKey) const;
    // Runs `change` on the keys as the file holds them now, under the writers' lock, and
    // replaces the file when it reports a change; raises `failure` when that cannot be done.
    void Change(const std::string& failure, const std::function<bool(std::vector<RegistryKey>&)>& change);

    std::string m_baseKey;
    std::string m_filePath;
    RegistryExport m_file;
};

}  // namespace platform
