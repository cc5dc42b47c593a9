#pragma once
// Keeps chosen properties of a window's components in one section of an INI file from one run
// to the next, like the platform's component-state store with its INI file store. Each stored
// line "component.Property" names a descendant of the owner (by object name) and one of its Qt
// properties (by name, without regard to case); the line itself is the key in the file.
//
// Values are written as text: a string trimmed of blanks and control characters at both ends,
// an integer in decimal, a flag as "True" or "False". They are read back the same way: a string
// trimmed, an integer from a decimal text (anything else counting as 0), a flag matched against
// "True" and "False" without regard to case (anything else leaving it as it is).
#include <string>
#include <vector>

class QObject;

namespace platform {

class ComponentState {
public:
    // The owner is the window whose components the stored lines name; it must outlive the store
    // or call OnDestroy from its own destructor. The section starts as the owner's class name.
    explicit ComponentState(QObject* owner);

    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }

    const std::string& Section() const { return m_section; }
    void SetSection(std::string section) { m_section = std::move(section); }

    const std::vector<std::string>& StoredProperties() const { return m_storedProperties; }
    void SetStoredProperties(std::vector<std::string> lines) { m_storedProperties = std::move(lines); }

    // The INI file store's file name: a Windows-form text, used exactly as given.
    const std::string& IniFileName() const { return m_iniFileName; }
    void SetIniFileName(std::string fileName) { m_iniFileName = std::move(fileName); }

    // Flags of the run: a restore has happened; a save has completed since the last restore.
    bool Restored() const { return m_restored; }
    bool Saved() const { return m_saved; }

    // Reads every stored line's key, with the property's current value as the default, and
    // applies the value; a line that names nothing or a value that cannot be applied is passed
    // over. Works whether or not the store is active. A missing file leaves everything as it is.
    void RestoreState();

    // Writes every stored line's key in order, in one replacement of the file, while the store is
    // active and after a restore; otherwise does nothing. A failed write raises
    // Error("Unable to write to <IniFileName>") and leaves the file as it was. Sets the saved
    // flag when the keys were written.
    void SaveState();

    // The owner's events. Create: restores when the store is already active. Close allowed:
    // saves. Destroy: saves unless a save has already completed. Saves raise as SaveState does.
    void OnCreate();
    void OnCloseQuery();
    void OnDestroy();

private:
    QObject* m_owner;
    bool m_active = false;
    bool m_restored = false;
    bool m_saved = false;
    std::string m_section;
    std::vector<std::string> m_storedProperties;
    std::string m_iniFileName;
};

}  // namespace platform
