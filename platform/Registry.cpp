#include "Registry.h"

#include "Error.h"
#include "ExclusiveLock.h"
#include "NativeFile.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

std::vector<std::string_view> Parts(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('\\', at);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > at)
            parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// `base` and the parts of `subKey`, empty parts dropped.
std::string JoinKeyPath(std::string base, std::string_view subKey)
{
    for (std::string_view part : Parts(subKey)) {
        if (!base.empty())
            base += '\\';
        base += part;
    }
    return base;
}

// True when `path` is `ancestor` itself or lies below it.
bool IsWithin(std::string_view path, std::string_view ancestor)
{
    if (ancestor.empty())
        return true;
    if (path.size() < ancestor.size() || !SameRegistryName(path.substr(0, ancestor.size()), ancestor))
        return false;
    return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

// Line breaks would end the line of a key or value name; a zero byte would cut it short.
bool WritableName(std::string_view name)
{
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A missing file is an empty registry.
RegistryExport ReadRegistryFile(const std::string& path)
{
    NativeFileRead file = ReadNativeFile(path);
    if (file.failure == NativeFileRead::Failure::Open && (file.error == ENOENT || file.error == ENOTDIR))
        return {};
    if (file.failure == NativeFileRead::Failure::NotRegular)
        throw Error("Cannot read registry file " + path + ": it is not a regular file");
    if (file.failure != NativeFileRead::Failure::None)
        throw Error("Cannot read registry file " + path + ": " + std::generic_category().message(file.error));
    return ParseRegistryExport(file.content, path);
}

const RegistryKey* FindKey(const std::vector<RegistryKey>& keys, std::string_view path)
{
    for (const RegistryKey& key : keys)
        if (SameRegistryName(key.path, path))
            return &key;
    return nullptr;
}

// A key exists when it is listed, when a key below it is, or when it is the base key or above.
bool KeyExistsIn(const std::vector<RegistryKey>& keys, std::string_view baseKey, std::string_view path)
{
    if (IsWithin(baseKey, path))
        return true;
    for (const RegistryKey& key : keys)
        if (IsWithin(key.path, path))
            return true;
    return false;
}

// True when the key and each key above it have a line of their own.
bool KeyListedWithParents(const std::vector<RegistryKey>& keys, std::string_view path)
{
    for (std::size_t end = path.find('\\'); end != std::string_view::npos; end = path.find('\\', end + 1))
        if (!FindKey(keys, path.substr(0, end)))
            return false;
    return FindKey(keys, path) != nullptr;
}

std::string Utf16LeText(std::string_view bytes)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                                | static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0)
            break;
        units += unit;
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

std::string Utf16LeBytes(std::string_view text)
{
    const QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string bytes;
    for (const QChar c : wide) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

// Where a new key goes so that the file keeps an export's order: before its first sub key,
// else after the last key below its parent, else at the end.
std::size_t PlaceForNewKey(const std::vector<RegistryKey>& keys, const std::string& path,
                           const std::string& parent)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (IsWithin(keys[i].path, path))
            return i;
    std::size_t after = keys.size();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (IsWithin(keys[i].path, parent))
            after = i + 1;
    return after;
}

// Lists the key and any key above it that is not listed yet; false when all were.
bool AddKeyWithParents(std::vector<RegistryKey>& keys, const std::string& fullPath)
{
    bool changed = false;
    std::string path;
    for (std::string_view part : Parts(fullPath)) {
        const std::string parent = path;
        if (!path.empty())
            path += '\\';
        path += part;
        if (const RegistryKey* listed = FindKey(keys, path)) {
            path = listed->path;  // keep the letters the key already has
            continue;
        }
        const std::size_t at = PlaceForNewKey(keys, path, parent);
        if (at < keys.size() && IsWithin(keys[at].path, path))
            path = keys[at].path.substr(0, path.size());  // named already by its sub keys
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), RegistryKey{path, {}, {}, {}});
        changed = true;
    }
    return changed;
}

// Puts `value` into the key at `path`, which exists, replacing a value of that name whatever
// its kind but keeping its name's letters and its comments.
void SetValue(std::vector<RegistryKey>& keys, const std::string& path, RegistryValue value)
{
    RegistryKey* key = nullptr;
    for (RegistryKey& candidate : keys)
        if (SameRegistryName(candidate.path, path)) {
            key = &candidate;
            break;
        }
    if (!key) {  // the key exists only through its sub keys so far
        const std::size_t cut = path.rfind('\\');
        const std::size_t at =
            PlaceForNewKey(keys, path, cut == std::string::npos ? std::string() : path.substr(0, cut));
        const bool named = at < keys.size() && IsWithin(keys[at].path, path);
        key = &*keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at),
                            RegistryKey{named ? keys[at].path.substr(0, path.size()) : path, {}, {}, {}});
    }
    for (RegistryValue& existing : key->values)
        if (SameRegistryName(existing.name, value.name)) {
            value.name = std::move(existing.name);
            value.commentsBefore = std::move(existing.commentsBefore);
            existing = std::move(value);
            return;
        }
    key->values.push_back(std::move(value));
}

}  // namespace

std::string RegistryFilePath()
{
    if (const char* path = std::getenv("CORVANE_REGISTRY"); path && *path)
        return path;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : "";
        }
        config = std::string(home) + "/.config";
    }
    return config + "/CorvaneQV/registry.reg";
}

Registry::Registry(std::string baseKey, std::string filePath)
    : m_baseKey(JoinKeyPath({}, baseKey)), m_filePath(std::move(filePath)), m_file(ReadRegistryFile(m_filePath))
{
}

std::string Registry::FullPath(std::string_view subKey) const
{
    return JoinKeyPath(m_baseKey, subKey);
}

bool Registry::KeyExists(std::string_view subKey) const
{
    return KeyExistsIn(m_file.keys, m_baseKey, FullPath(subKey));
}

std::optional<RegistryValue> Registry::ReadValue(std::string_view subKey, std::string_view name) const
{
    const RegistryKey* key = FindKey(m_file.keys, FullPath(subKey));
    if (!key)
        return std::nullopt;
    for (const RegistryValue& value : key->values)
        if (SameRegistryName(value.name, name))
            return value;
    return std::nullopt;
}

std::optional<std::string> Registry::ReadString(std::string_view subKey, std::string_view name) const
{
    const std::optional<RegistryValue> value = ReadValue(subKey, name);
    if (!value)
        return std::nullopt;
    if (value->quoted)
        return value->data.substr(0, value->data.find('\0'));
    if (value->type == RegSz || value->type == RegExpandSz)
        return Utf16LeText(value->data);
    if (value->data.empty())
        return std::string();
    throw Error(Format("Invalid data type for '%s'", std::string(name)));
}

void Registry::CreateKey(std::string_view subKey)
{
    const std::string failure = Format("Failed to create key %s", std::string(subKey));
    if (!WritableName(subKey))
        throw Error(failure);
    const std::string fullPath = FullPath(subKey);
    if (KeyListedWithParents(m_file.keys, fullPath))
        return;  // keys are never removed: nothing to write
    Change(failure, [&](std::vector<RegistryKey>& keys) { return AddKeyWithParents(keys, fullPath); });
}

void Registry::WriteString(std::string_view subKey, std::string_view name, std::string_view text)
{
    const std::string failure = Format("Failed to set data for '%s'", std::string(name));
    if (!WritableName(name))
        throw Error(failure);

    RegistryValue value{std::string(name), RegSz, std::string(text), true, {}};
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        // Text that would break the line goes in the hex form of REG_SZ.
        value.data = Utf16LeBytes(text);
        value.quoted = false;
    }
    const std::string path = FullPath(subKey);
    Change(failure, [&](std::vector<RegistryKey>& keys) {
        if (!KeyExistsIn(keys, m_baseKey, path))
            throw Error(failure);
        SetValue(keys, path, std::move(value));
        return true;
    });
}

void Registry::Change(const std::string& failure, const std::function<bool(std::vector<RegistryKey>&)>& change)
{
    std::filesystem::path folder = std::filesystem::path(m_filePath).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw Error(failure);

    // Another writer's change between this object's read and now must not be lost.
    const ExclusiveLock lock(m_filePath + ".lock");
    if (!lock.Held())
        throw Error(failure);
    RegistryExport current = ReadRegistryFile(m_filePath);
    if (change(current.keys)) {
        const std::optional<std::string> content = WriteRegistryExport(current);
        // A new registry file is for its user alone.
        if (!content || !ReplaceFileAtomically(m_filePath, *content, 0600, KeepMode::Required))
            throw Error(failure);
    }
    m_file = std::move(current);
}

}  // namespace platform
