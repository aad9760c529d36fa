#include "Fields.h"

#include "logreading/Windows1252.h"
#include "text/Dates.h"
#include "text/Escapes.h"
#include "text/Utf8.h"

#include <algorithm>
#include <stdexcept>

namespace battles {
namespace {

using Type = FieldValue::Type;

FieldValue Text(const std::string& bytes) {
    FieldValue v;
    v.type = Type::LogText;
    v.text = bytes;
    return v;
}

FieldValue Names(const std::vector<std::string>& names) {
    FieldValue v;
    v.type = Type::LogNames;
    v.names = &names;
    return v;
}

FieldValue Number(const std::optional<std::int64_t>& n) {
    FieldValue v;
    if (n) {
        v.type = Type::Number;
        v.number = *n;
    }
    return v;
}

// The table shows the date first and the file last, where its end (the
// name) survives shortening. In a narrow terminal the host, the style, the
// players' count, the length, the winner and the map are left out, in that
// order; the date, the sides and the file stay.
std::vector<Field> WithJsonKeys(std::vector<Field> fields) {
    for (Field& f : fields) {
        // Keys are plain ASCII words: no escape to make.
        f.jsonKey = "\"" + f.column.key + "\":";
    }
    return fields;
}

const std::vector<Field> kFields = WithJsonKeys({
    {{"file", "File", false},
     [](const BattleSummary& b) {
         FieldValue v;
         v.type = Type::FileName;
         v.text = b.file;
         return v;
     },
     TableForm::LogState},
    {{"valid", "Valid", false},
     [](const BattleSummary& b) {
         FieldValue v;
         v.type = Type::Boolean;
         v.boolean = b.valid;
         return v;
     }},
    {{"error", "Error", false},
     [](const BattleSummary& b) {
         FieldValue v;
         if (!b.valid) {
             v.type = Type::Utf8;
             v.text = b.error;
         }
         return v;
     }},
    {{"date", "Date", false, false},
     [](const BattleSummary& b) {
         FieldValue v;
         if (b.date) {
             v.type = Type::Date;
             v.date = *b.date;
         }
         return v;
     },
     TableForm::Minute},
    {{"map", "Map", false, true, 1}, [](const BattleSummary& b) { return Text(b.map); }},
    {{"type", "Type", false}, [](const BattleSummary& b) { return Text(b.type); }},
    {{"style", "Style", false, true, 5}, [](const BattleSummary& b) { return Text(b.style); }},
    {{"host", "Host", false, true, 6}, [](const BattleSummary& b) { return Text(b.host); }},
    {{"attackers", "Attackers", false}, [](const BattleSummary& b) { return Names(b.attackers); }},
    {{"defenders", "Defenders", false}, [](const BattleSummary& b) { return Names(b.defenders); }},
    {{"winner", "Winner", false, true, 2},
     [](const BattleSummary& b) { return Text(b.victoryFor); }},
    {{"lasted_s", "Lasted", true, true, 3},
     [](const BattleSummary& b) { return Number(b.lastedSeconds); },
     TableForm::Clock},
    {{"players", "Players", true, true, 4},
     [](const BattleSummary& b) { return Number(std::int64_t{b.playerCount}); }},
    {{"attackers_florins", "Attackers' florins", true},
     [](const BattleSummary& b) { return Number(b.attackersFlorins); }},
    {{"defenders_florins", "Defenders' florins", true},
     [](const BattleSummary& b) { return Number(b.defendersFlorins); }},
});

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The UTF-8 form of each Windows-1252 byte: its length, then its bytes.
struct Utf8Forms {
    char bytes[256][4];
    Utf8Forms() {
        for (int b = 0; b < 256; ++b) {
            const char32_t cp = logreading::Windows1252CodePoint(static_cast<unsigned char>(b));
            char* f = bytes[b];
            if (cp < 0x80) {
                f[0] = 1;
                f[1] = static_cast<char>(cp);
            } else if (cp < 0x800) {
                f[0] = 2;
                f[1] = static_cast<char>(0xC0 | (cp >> 6));
                f[2] = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                f[0] = 3;
                f[1] = static_cast<char>(0xE0 | (cp >> 12));
                f[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                f[3] = static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
    }
};

// The log's bytes as UTF-8: themselves when ASCII, else converted into
// `scratch`, whose room is kept from row to row.
std::string_view LogText(std::string_view bytes, std::string& scratch) {
    if (IsAscii(bytes)) {
        return bytes;
    }
    static const Utf8Forms forms;
    std::size_t size = 0;
    for (const char c : bytes) {
        size += static_cast<std::size_t>(forms.bytes[static_cast<unsigned char>(c)][0]);
    }
    scratch.resize(size);
    char* out = scratch.data();
    for (const char c : bytes) {
        const char* f = forms.bytes[static_cast<unsigned char>(c)];
        for (int k = 1; k <= f[0]; ++k) {
            *out++ = f[k];
        }
    }
    return scratch;
}

// A file name as its field: itself, or quoted into `scratch`.
std::string_view FileText(std::string_view bytes, std::string& scratch) {
    if (!bytes.starts_with('"') && text::IsValidUtf8(bytes)) {
        return bytes;
    }
    scratch.clear();
    text::AppendFileName(scratch, bytes);
    return scratch;
}

void AppendDate(std::string& out, const BattleDateTime& d, char between = 'T') {
    text::AppendIsoDate(out, d.year, d.month, d.day, d.hour, d.minute, d.second, between);
}

void AppendJoined(std::string& out, const std::vector<std::string>& names,
                  std::string_view separator, std::string& scratch) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += LogText(names[i], scratch);
    }
}

} // namespace

std::span<const Field> BattleFields() {
    return kFields;
}

const Field& FieldOf(std::string_view key) {
    for (const Field& f : kFields) {
        if (f.column.key == key) {
            return f;
        }
    }
    throw std::out_of_range("no field " + std::string(key));
}

std::vector<const Field*> FieldsOf(std::span<const std::string_view> keys) {
    std::vector<const Field*> fields;
    fields.reserve(keys.size());
    for (const std::string_view key : keys) {
        fields.push_back(&FieldOf(key));
    }
    return fields;
}

std::vector<Column> ColumnsOf(std::span<const Field* const> fields) {
    std::vector<Column> columns;
    columns.reserve(fields.size());
    for (const Field* f : fields) {
        columns.push_back(f->column);
    }
    return columns;
}

void AppendCsvRow(std::string& out, std::span<const Field* const> fields,
                  const BattleSummary& battle, RowScratch& scratch) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        const FieldValue v = fields[i]->value(battle);
        switch (v.type) {
        case Type::Null:
            break;
        case Type::Boolean:
            out += v.boolean ? "true" : "false";
            break;
        case Type::Number:
            text::AppendNumber(out, v.number);
            break;
        case Type::LogText:
            text::AppendCsvField(out, LogText(v.text, scratch.text));
            break;
        case Type::Utf8:
            text::AppendCsvField(out, v.text);
            break;
        case Type::LogNames:
            scratch.joined.clear();
            AppendJoined(scratch.joined, *v.names, "; ", scratch.text);
            text::AppendCsvField(out, scratch.joined);
            break;
        case Type::Date:
            AppendDate(out, v.date);
            break;
        case Type::FileName:
            text::AppendCsvField(out, FileText(v.text, scratch.text));
            break;
        }
    }
    out += "\r\n";
}

void AppendJsonRow(std::string& out, std::span<const Field* const> fields,
                   const BattleSummary& battle, RowScratch& scratch) {
    out += '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += fields[i]->jsonKey;
        const FieldValue v = fields[i]->value(battle);
        switch (v.type) {
        case Type::Null:
            out += "null";
            break;
        case Type::Boolean:
            out += v.boolean ? "true" : "false";
            break;
        case Type::Number:
            text::AppendNumber(out, v.number);
            break;
        case Type::LogText:
            text::AppendJsonString(out, LogText(v.text, scratch.text));
            break;
        case Type::Utf8:
            text::AppendJsonString(out, v.text);
            break;
        case Type::LogNames:
            out += '[';
            for (std::size_t k = 0; k < v.names->size(); ++k) {
                if (k > 0) {
                    out += ',';
                }
                text::AppendJsonString(out, LogText((*v.names)[k], scratch.text));
            }
            out += ']';
            break;
        case Type::Date:
            out += '"';
            AppendDate(out, v.date);
            out += '"';
            break;
        case Type::FileName:
            text::AppendJsonString(out, FileText(v.text, scratch.text));
            break;
        }
    }
    out += "}\n";
}

Cell CellOf(const Field& field, const BattleSummary& battle) {
    const FieldValue v = field.value(battle);
    std::string scratch;
    switch (v.type) {
    case Type::Null:
        return {};
    case Type::Boolean:
        return v.boolean;
    case Type::Number:
        return v.number;
    case Type::LogText:
        return std::string(LogText(v.text, scratch));
    case Type::Utf8:
        return std::string(v.text);
    case Type::LogNames: {
        std::vector<std::string> names;
        names.reserve(v.names->size());
        for (const std::string& name : *v.names) {
            names.emplace_back(LogText(name, scratch));
        }
        return names;
    }
    case Type::Date: {
        std::string date;
        AppendDate(date, v.date);
        return date;
    }
    case Type::FileName:
        return std::string(FileText(v.text, scratch));
    }
    return {};
}

std::string TableTextOf(const Field& field, const BattleSummary& battle) {
    const FieldValue v = field.value(battle);
    std::string scratch;
    std::string out;
    switch (v.type) {
    case Type::Null:
        break;
    case Type::Boolean:
        out = v.boolean ? "yes" : "no";
        break;
    case Type::Number:
        if (field.table == TableForm::Clock) {
            text::AppendClock(out, v.number);
        } else {
            text::AppendNumber(out, v.number);
        }
        break;
    case Type::LogText:
        out = LogText(v.text, scratch);
        break;
    case Type::Utf8:
        out = v.text;
        break;
    case Type::LogNames:
        AppendJoined(out, *v.names, ", ", scratch);
        break;
    case Type::Date:
        AppendDate(out, v.date, field.table == TableForm::Minute ? ' ' : 'T');
        if (field.table == TableForm::Minute) {
            // To the minute: the seconds tell battles apart only rarely.
            out.resize(std::min<std::size_t>(out.size(), 16));
        }
        break;
    case Type::FileName:
        out = FileText(v.text, scratch);
        break;
    }
    if (field.table == TableForm::LogState && !battle.valid) {
        out += " (invalid)";
    }
    return out;
}

} // namespace battles
