#pragma once

#include <QList>
#include <QString>

// The colouring tags, in the order in which later ones win over earlier ones.
enum class IniTag { comment, section, key, equal, value, enable, disable, empty };
inline constexpr int INI_TAG_COUNT = 8;

struct IniSpan
{
    IniTag tag;
    int start; // column, from 0
    int end; // column after the last one covered
    bool operator==(const IniSpan &) const = default;
};

// The spans of one editor line, in the order they are laid on.
QList<IniSpan> ini_spans(const QString &line);

QString ini_tag_name(IniTag tag);
