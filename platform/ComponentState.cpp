#include "ComponentState.h"

#include <QMetaProperty>
#include <QObject>
#include <QVariant>
#include <charconv>
#include <exception>
#include <optional>
#include <string_view>

#include "Error.h"
#include "IniFile.h"

namespace platform {
namespace {

// The kinds of value the store knows how to keep.
enum class Kind { Text, Integer, Flag };

struct Target {
    QObject* object;
    QMetaProperty property;
    Kind kind;
};

// Blanks and control characters go at both ends.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool SameAsciiName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::optional<Kind> KindOf(const QMetaProperty& property)
{
    switch (property.metaType().id()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Kind::Integer;
    case QMetaType::Bool:
        return Kind::Flag;
    default:
        return std::nullopt;
    }
}

// "component.Property": the component found among the owner's descendants by object name, the
// property among its meta properties without regard to case. Nothing when either is missing or
// the property's type is not one the store keeps.
std::optional<Target> Resolve(QObject* owner, const std::string& line)
{
    const size_t point = line.find('.');
    if (owner == nullptr || point == std::string::npos)
        return std::nullopt;
    QObject* object = owner->findChild<QObject*>(QString::fromUtf8(line.data(), static_cast<qsizetype>(point)));
    if (object == nullptr)
        return std::nullopt;
    const std::string_view name = std::string_view(line).substr(point + 1);
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!SameAsciiName(property.name(), name))
            continue;
        if (const auto kind = KindOf(property))
            return Target{object, property, *kind};
        return std::nullopt;
    }
    return std::nullopt;
}

std::string ValueText(const Target& target)
{
    const QVariant value = target.property.read(target.object);
    switch (target.kind) {
    case Kind::Text:
        return value.toString().toStdString();
    case Kind::Integer:
        return std::to_string(value.toLongLong());
    case Kind::Flag:
        return value.toBool() ? "True" : "False";
    }
    return {};
}

// A decimal integer with an optional sign; anything else, or a number out of range, counts as 0.
int DecimalOrZero(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return 0;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return number;
}

void Apply(const Target& target, std::string_view text)
{
    switch (target.kind) {
    case Kind::Text:
        target.property.write(target.object,
                              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        return;
    case Kind::Integer:
        target.property.write(target.object, DecimalOrZero(text));
        return;
    case Kind::Flag:
        if (SameAsciiName(text, "True"))
            target.property.write(target.object, true);
        else if (SameAsciiName(text, "False"))
            target.property.write(target.object, false);
        return;
    }
}

}  // namespace

ComponentState::ComponentState(QObject* owner)
    : m_owner(owner), m_section(owner != nullptr ? owner->metaObject()->className() : "")
{
}

void ComponentState::RestoreState()
{
    m_saved = false;
    for (const std::string& line : m_storedProperties) {
        try {
            const auto target = Resolve(m_owner, line);
            if (!target)
                continue;
            const std::string value =
                GetPrivateProfileString(m_section, line, ValueText(*target), m_iniFileName);
            Apply(*target, Trimmed(value));
        } catch (const std::exception&) {
            // A value the component refuses is passed over; the next key follows.
        }
    }
    m_restored = true;
}

void ComponentState::SaveState()
{
    if (!m_active || !m_restored)
        return;
    std::vector<ProfileEntry> entries;
    for (const std::string& line : m_storedProperties) {
        const auto target = Resolve(m_owner, line);
        if (!target)
            continue;
        std::string value = ValueText(*target);
        if (target->kind == Kind::Text)
            value = std::string(Trimmed(value));
        entries.push_back({line, std::move(value)});
    }
    // All keys in one replacement of the file: a save cut short leaves the old entries whole,
    // never some of this run's beside some of the last.
    if (!WritePrivateProfileStrings(m_section, entries, m_iniFileName))
        throw Error(Format("Unable to write to %s", m_iniFileName));
    m_saved = true;
}

void ComponentState::OnCreate()
{
    if (m_active)
        RestoreState();
}

void ComponentState::OnCloseQuery()
{
    SaveState();
}

void ComponentState::OnDestroy()
{
    if (!m_saved)
        SaveState();
}

}  // namespace platform
