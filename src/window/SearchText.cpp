/*
 * Folds a text one UTF-16 unit at a time. FoldForSearch first looks for anything that would change
 * and passes plain texts straight back; otherwise AppendFolded adds what each unit turns into,
 * which may be nothing, one letter or two.
 */
#include "window/SearchText.h"

namespace window {

namespace {

// Letters that do not decompose into a base letter and marks.
const char* Spelling(char16_t c) {
    switch (c) {
    case u'Þ':
    case u'þ':
        return "th";
    case u'Ð':
    case u'ð':
    case u'Đ':
    case u'đ':
        return "d";
    case u'Æ':
    case u'æ':
        return "ae";
    case u'Œ':
    case u'œ':
        return "oe";
    case u'ß':
        return "ss";
    case u'Ø':
    case u'ø':
        return "o";
    case u'Ł':
    case u'ł':
        return "l";
    case u'ı':
        return "i";
    default:
        return nullptr;
    }
}

void AppendFolded(QString& out, QChar ch) {
    if (ch.unicode() < 0x80) {
        out += ch.toLower();
        return;
    }
    // Comes before decomposition and gives small letters for both cases, so no further folding is
    // needed.
    if (const char* spelling = Spelling(ch.unicode())) {
        out += QLatin1String(spelling);
        return;
    }
    // Drops marks that stand alone in the text as well as those the recursion below splits off.
    if (ch.category() == QChar::Mark_NonSpacing || ch.category() == QChar::Mark_SpacingCombining ||
        ch.category() == QChar::Mark_Enclosing) {
        return;
    }
    const QString parts = ch.decomposition();
    // é splits into e and an acute mark, of which only the e is kept. A compatibility form such as
    // ² is not split.
    if (!parts.isEmpty() && ch.decompositionTag() == QChar::Canonical) {
        for (const QChar part : parts) {
            AppendFolded(out, part);
        }
        return;
    }
    out += QString(ch).toCaseFolded();
}

} // namespace

QString FoldForSearch(const QString& text) {
    bool plain = true;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80 || (ch >= u'A' && ch <= u'Z')) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        AppendFolded(out, ch);
    }
    return out;
}

} // namespace window
