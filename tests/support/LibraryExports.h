#pragma once

#include <QByteArray>
#include <initializer_list>

namespace velmora::test {

// A pattern of a crafted export: its name and pad count (another count, another hash).
struct P {
    const char* name;
    int pads;
};

inline QByteArray patternExport(std::initializer_list<P> patterns)
{
    QByteArray text = "(AsciiLibrary \"pattern\"\n (Patterns\n";
    for (const P& p : patterns) {
        text += QByteArray("  (Pattern \"") + p.name + "\"\n";
        for (int i = 0; i < p.pads; ++i)
            text += "   (Pad " + QByteArray::number(i + 1) + ")\n";
        text += "  )\n";
    }
    return text + " )\n)\n";
}

// A component of a crafted export: its name, the pattern it names and its datasheet
// (either may be empty for none).
struct C {
    const char* name;
    const char* pattern;
    const char* datasheet;
};

inline QByteArray componentExport(std::initializer_list<C> components)
{
    QByteArray text = "(AsciiLibrary \"component\"\n (Components\n";
    for (const C& c : components) {
        text += QByteArray("  (Component\n   (Part \"") + c.name + "\")\n";
        if (*c.pattern)
            text += QByteArray("   (Pattern \"") + c.pattern + "\")\n";
        if (*c.datasheet)
            text += QByteArray("   (Attributes\n    (Datasheet \"") + c.datasheet + "\")\n   )\n";
        text += "  )\n";
    }
    return text + " )\n)\n";
}

} // namespace velmora::test
