/*
 * Holds the fixed tables a battle is drawn from: unit types, the roster of units each faction
 * fields, factions, player names, provinces, custom maps and historical battles. The tables build
 * on each other in order: unit types come first, rosters point at them, and the faction table ties
 * a name to a roster. They are all constexpr with internal linkage, so they exist before any code
 * runs and never change. The functions at the end are the way in from outside, and each returns a
 * read-only view of a table, not a copy.
 */
#include "Catalogue.h"

#include <array>

namespace gen {
namespace {

using K = UnitKind;

// Infantry.
constexpr UnitType kPeasants{"Peasants", K::Peasant, 1.0, 0.5, 0.3, false, 1};
// The initialisers are positional, and the numbers after the kind convert to one another without
// complaint, so two swapped figures still compile. Compare a new row with its neighbours: the
// infantry rows have 0.8 as the first number, apart from three at 0.55 and Hashishim at 0.4.
constexpr UnitType kUrbanMilitia{"Urban Militia", K::Infantry, 0.8, 2.5, 0.7, false, 1};
constexpr UnitType kSpearmen{"Spearmen", K::Infantry, 0.8, 1.8, 0.6, false, 1};
constexpr UnitType kFeudalSergeants{"Feudal Sergeants", K::Infantry, 0.8, 2.2, 0.7, false, 1};
constexpr UnitType kPikemen{"Pikemen", K::Infantry, 0.8, 2.8, 0.8, false, 1};
constexpr UnitType kHalberdiers{"Halberdiers", K::Infantry, 0.8, 3.2, 1.0, false, 1};
constexpr UnitType kBillmen{"Billmen", K::Infantry, 0.8, 3.0, 1.0, false, 1};
constexpr UnitType kFeudalMenAtArms{"Feudal Men-at-Arms", K::Infantry, 0.8, 3.5, 1.1, false, 1};
constexpr UnitType kChivalricMenAtArms{
    "Chivalric Men-at-Arms", K::Infantry, 0.8, 5.0, 1.3, false, 1};
constexpr UnitType kChivalricFootKnights{
    "Chivalric Foot Knights", K::Infantry, 0.55, 8.0, 1.6, false, 1};
constexpr UnitType kZweihander{"Zweihander", K::Infantry, 0.55, 7.0, 1.5, false, 1};
constexpr UnitType kItalianInfantry{"Italian Infantry", K::Infantry, 0.8, 3.0, 0.9, false, 1};
constexpr UnitType kGenoeseSailors{"Genoese Sailors", K::Infantry, 0.8, 2.8, 0.9, false, 1};
constexpr UnitType kAlmughavars{"Almughavars", K::Infantry, 0.8, 3.0, 1.0, false, 1};
constexpr UnitType kHuscarles{"Huscarles", K::Infantry, 0.8, 5.0, 1.4, false, 1};
constexpr UnitType kNorseSwordsmen{"Norse Swordsmen", K::Infantry, 0.8, 3.5, 1.1, false, 1};
constexpr UnitType kWoodsmen{"Woodsmen", K::Infantry, 0.8, 3.0, 1.2, false, 1};
constexpr UnitType kByzantineInfantry{"Byzantine Infantry", K::Infantry, 0.8, 3.5, 1.0, false, 1};
constexpr UnitType kByzantineSpearmen{"Byzantine Spearmen", K::Infantry, 0.8, 2.0, 0.6, false, 1};
constexpr UnitType kVarangianGuard{"Varangian Guard", K::Infantry, 0.55, 8.0, 1.7, false, 1};
constexpr UnitType kSaracenMilitia{"Saracen Militia", K::Infantry, 0.8, 2.0, 0.6, false, 1};
constexpr UnitType kGhaziInfantry{"Ghazi Infantry", K::Infantry, 0.8, 3.0, 1.1, false, 1};
constexpr UnitType kNubianSpearmen{"Nubian Spearmen", K::Infantry, 0.8, 2.0, 0.7, false, 1};
constexpr UnitType kMurabitinInfantry{"Murabitin Infantry", K::Infantry, 0.8, 3.0, 0.9, false, 1};
constexpr UnitType kJanissaryInfantry{"Janissary Infantry", K::Infantry, 0.8, 5.5, 1.4, false, 1};
constexpr UnitType kHashishim{"Hashishim", K::Infantry, 0.4, 8.0, 1.6, false, 1};

// Missile infantry.
constexpr UnitType kArchers{"Archers", K::Missile, 0.65, 2.5, 0.8, false, 1};
// The first number is 0.65 in every Missile row, the Mongol foot archers further down included.
constexpr UnitType kLongbowmen{"Longbowmen", K::Missile, 0.65, 5.0, 1.2, false, 1};
constexpr UnitType kCrossbowmen{"Crossbowmen", K::Missile, 0.65, 3.0, 0.9, false, 1};
constexpr UnitType kPaviseCrossbowmen{"Pavise Crossbowmen", K::Missile, 0.65, 4.0, 1.0, false, 1};
constexpr UnitType kArbalesters{"Arbalesters", K::Missile, 0.65, 5.0, 1.1, false, 1};
constexpr UnitType kTrebizondArchers{"Trebizond Archers", K::Missile, 0.65, 4.5, 1.1, false, 1};
constexpr UnitType kDesertArchers{"Desert Archers", K::Missile, 0.65, 3.0, 0.9, false, 1};
constexpr UnitType kJanissaryArchers{"Janissary Archers", K::Missile, 0.65, 5.0, 1.1, false, 1};

// Cavalry.
constexpr UnitType kMountedSergeants{"Mounted Sergeants", K::Cavalry, 0.3, 8, 1.0, false, 1};
constexpr UnitType kHobilars{"Hobilars", K::Cavalry, 0.3, 7, 0.9, false, 1};
// Riders who shoot are still K::Cavalry. K::Missile is kept for those on foot, so code that looks
// for missile troops by kind alone passes over this row and the horse archers.
constexpr UnitType kMountedCrossbowmen{"Mounted Crossbowmen", K::Cavalry, 0.3, 9, 0.9, false, 1};
constexpr UnitType kHorseArchers{"Horse Archers", K::Cavalry, 0.3, 10, 1.0, false, 1};
// Whole numbers such as 7 are allowed in braces here, because a constant int that a floating-point
// type holds exactly is not a narrowing conversion.
constexpr UnitType kSteppeCavalry{"Steppe Cavalry", K::Cavalry, 0.3, 7, 0.9, false, 1};
constexpr UnitType kJinetes{"Jinetes", K::Cavalry, 0.3, 9, 1.0, false, 1};
constexpr UnitType kMagyarCavalry{"Magyar Cavalry", K::Cavalry, 0.3, 10, 1.2, false, 1};
constexpr UnitType kTurcomanHorse{"Turcoman Horse", K::Cavalry, 0.3, 8, 1.0, false, 1};
constexpr UnitType kDesertCavalry{"Desert Cavalry", K::Cavalry, 0.3, 9, 1.1, false, 1};
// This row and the Sipahi Lancers are the only ones that pair a false flag with a final 2. In all
// other rows true goes with 2 and false with 1, so neither value can be worked out from the other.
constexpr UnitType kByzantineLancers{"Byzantine Lancers", K::Cavalry, 0.3, 16, 1.9, false, 2};
constexpr UnitType kSipahiLancers{"Sipahi Lancers", K::Cavalry, 0.3, 16, 1.9, false, 2};
constexpr UnitType kFeudalKnights{"Feudal Knights", K::Cavalry, 0.3, 16, 2.0, true, 2};
constexpr UnitType kChivalricKnights{"Chivalric Knights", K::Cavalry, 0.3, 20, 2.3, true, 2};
constexpr UnitType kRoyalKnights{"Royal Knights", K::Cavalry, 0.3, 24, 2.6, true, 2};
constexpr UnitType kGothicKnights{"Gothic Knights", K::Cavalry, 0.3, 26, 2.7, true, 2};
constexpr UnitType kLancers{"Lancers", K::Cavalry, 0.3, 22, 2.4, true, 2};
constexpr UnitType kKnightsTemplar{"Knights Templar", K::Cavalry, 0.3, 22, 2.5, true, 2};
constexpr UnitType kKnightsHospitaller{"Knights Hospitaller", K::Cavalry, 0.3, 22, 2.5, true, 2};
// The three knightly orders have equal figures and differ only by name. Templars and Hospitallers
// belong to the Catholic core, while this one is added to a single roster.
constexpr UnitType kTeutonicKnights{"Teutonic Knights", K::Cavalry, 0.3, 22, 2.5, true, 2};
constexpr UnitType kSzlachta{"Szlachta", K::Cavalry, 0.3, 18, 2.1, true, 2};
constexpr UnitType kBoyars{"Boyars", K::Cavalry, 0.3, 18, 2.1, true, 2};
constexpr UnitType kDruzhina{"Druzhina", K::Cavalry, 0.3, 16, 2.0, true, 2};
constexpr UnitType kByzantineCavalry{"Byzantine Cavalry", K::Cavalry, 0.3, 14, 1.6, true, 2};
constexpr UnitType kKataphraktoi{"Kataphraktoi", K::Cavalry, 0.3, 24, 2.5, true, 2};
constexpr UnitType kCondottieri{"Condottieri", K::Cavalry, 0.3, 18, 2.0, true, 2};
constexpr UnitType kGhulams{"Ghulams", K::Cavalry, 0.3, 15, 1.8, true, 2};
constexpr UnitType kMamluks{"Mamluks", K::Cavalry, 0.3, 18, 2.1, true, 2};
constexpr UnitType kRoyalMamluks{"Royal Mamluks", K::Cavalry, 0.3, 24, 2.5, true, 2};
constexpr UnitType kFaris{"Faris", K::Cavalry, 0.3, 16, 1.9, true, 2};
constexpr UnitType kMongolHeavyCavalry{"Mongol Heavy Cavalry", K::Cavalry, 0.3, 18, 2.2, true, 2};
// The last three rows are grouped by people, not by arm: one Cavalry, one Missile, one Infantry.
// The kind in the row decides, not the heading it stands under.
constexpr UnitType kMongolHorseArchers{"Mongol Horse Archers", K::Cavalry, 0.3, 12, 1.3, false, 1};
constexpr UnitType kMongolFootArchers{"Mongol Foot Archers", K::Missile, 0.65, 3.5, 1.0, false, 1};
constexpr UnitType kMongolWarriors{"Mongol Warriors", K::Infantry, 0.8, 3.5, 1.1, false, 1};

// The core every Catholic faction fields, followed by its own troops.
#define CATHOLIC_CORE                                                                              \
    &kPeasants, &kUrbanMilitia, &kSpearmen, &kFeudalSergeants, &kPikemen, &kHalberdiers,           \
        &kFeudalMenAtArms, &kChivalricMenAtArms, &kArchers, &kCrossbowmen, &kPaviseCrossbowmen,    \
        &kArbalesters, &kMountedSergeants, &kMountedCrossbowmen, &kFeudalKnights,                  \
        &kChivalricKnights, &kRoyalKnights, &kKnightsTemplar, &kKnightsHospitaller

// A macro, since it has to expand to a bare list inside another array's braces, which an array
// object could not do. It ends without a comma, so the roster using it writes the comma before its
// own units.
#define MUSLIM_CORE                                                                                \
    &kPeasants, &kSaracenMilitia, &kGhaziInfantry, &kNubianSpearmen, &kDesertArchers, &kHashishim, \
        &kHorseArchers, &kDesertCavalry, &kGhulams, &kMamluks, &kFaris

// The array's length and element type are deduced from the list: 19 core units and 3 more make 22
// pointers here. Every element must therefore be the address of a UnitType constant. Since rosters
// share the units by address, changing one unit's row changes it for every faction that fields it.
// No roster lists a unit twice.
constexpr std::array kEnglish{CATHOLIC_CORE, &kLongbowmen, &kBillmen, &kHobilars};
constexpr std::array kFrench{CATHOLIC_CORE, &kChivalricFootKnights, &kLancers, &kGothicKnights};
constexpr std::array kGermans{CATHOLIC_CORE, &kTeutonicKnights, &kGothicKnights, &kZweihander};
constexpr std::array kSpanish{CATHOLIC_CORE, &kJinetes, &kAlmughavars};
// The same units as the Spanish roster, with the last two swapped, so an index does not mean the
// same unit in both: index 19 is Jinetes there and Almughavars here.
constexpr std::array kAragonese{CATHOLIC_CORE, &kAlmughavars, &kJinetes};
constexpr std::array kItalians{CATHOLIC_CORE, &kItalianInfantry, &kGenoeseSailors, &kCondottieri};
constexpr std::array kSicilians{CATHOLIC_CORE, &kItalianInfantry, &kCondottieri};
constexpr std::array kDanes{CATHOLIC_CORE, &kHuscarles, &kNorseSwordsmen};
constexpr std::array kPolish{CATHOLIC_CORE, &kSzlachta, &kWoodsmen};
constexpr std::array kHungarians{CATHOLIC_CORE, &kMagyarCavalry, &kHorseArchers};
// Neither core is used from here to the Russians; these lists are complete as written, and a unit
// added to a core does not reach them.
constexpr std::array kByzantines{&kPeasants,         &kByzantineSpearmen, &kByzantineInfantry,
                                 &kVarangianGuard,   &kTrebizondArchers,  &kHorseArchers,
                                 &kByzantineCavalry, &kByzantineLancers,  &kKataphraktoi};
constexpr std::array kRussians{&kPeasants,     &kUrbanMilitia,  &kSpearmen, &kWoodsmen, &kArchers,
                               &kHorseArchers, &kSteppeCavalry, &kBoyars,   &kDruzhina};
constexpr std::array kTurks{MUSLIM_CORE, &kJanissaryInfantry, &kJanissaryArchers, &kSipahiLancers,
                            &kTurcomanHorse};
constexpr std::array kEgyptians{MUSLIM_CORE, &kRoyalMamluks};
constexpr std::array kAlmohads{MUSLIM_CORE, &kMurabitinInfantry, &kJinetes};
// The shortest roster, with five units, and the only one without Peasants. Code that picks from a
// roster cannot count on finding a unit of kind Peasant.
constexpr std::array kMongols{&kMongolWarriors, &kMongolFootArchers, &kMongolHorseArchers,
                              &kMongolHeavyCavalry, &kSteppeCavalry};

#undef CATHOLIC_CORE
#undef MUSLIM_CORE

// There are 16 factions, exactly the upper player limit of BattleGenerator, which relies on there
// being enough of them; dropping one means lowering that limit too. The strings are the names that
// come out, and some differ from the constants: kGermans is "Holy Roman Empire", kRussians
// "Novgorodians" and kMongols "Golden Horde". std::to_array is given the element type because
// nested braces offer nothing to deduce it from.
constexpr auto kFactions = std::to_array<Faction>({
    {"English", kEnglish},
    {"French", kFrench},
    {"Holy Roman Empire", kGermans},
    {"Spanish", kSpanish},
    {"Aragonese", kAragonese},
    {"Italians", kItalians},
    {"Sicilians", kSicilians},
    {"Danes", kDanes},
    {"Polish", kPolish},
    {"Hungarians", kHungarians},
    {"Byzantines", kByzantines},
    {"Novgorodians", kRussians},
    {"Turks", kTurks},
    {"Egyptians", kEgyptians},
    {"Almohads", kAlmohads},
    {"Golden Horde", kMongols},
});

// Windows-1252 letters are written as byte escapes; a literal is split where
// a hex digit follows one, so the escape ends there.
constexpr auto kPlayerNames = std::to_array<std::string_view>({
    "Godfrey",
    "Baldwin",
    "Tancred",
    "Bohemond",
    "Raymond",
    "Ren\xE9"
    "e",
    "H\xE9l\xE8ne",
    "G\xFCnther",
    "J\xFCrgen",
    "\xDEorvald",
    "\xDE\xF3rir",
    "Sigur\xF0ur",
    "Bj\xF6rn",
    "S\xF8ren",
    "\xC6thelred",
    "Fr\xE9"
    "d\xE9ric",
    "Tom\xE1\x9A",
    "\x8Eofia",
    "Fran\xE7ois",
    "Andr\xE9",
    "Th\xE9odoric",
    "Beno\xEEt",
    "Zo\xEB",
    "\xC9tienne",
    "L\xE9on",
    "Ulrich",
    "Wolfram",
    "Konrad",
    "Ottokar",
    "Mieszko",
    "Casimir",
    "Yaroslav",
    "Alexios",
    "Harald",
    "Magnus",
    "Alfonso",
    "Sancho",
    "Rodrigo",
    "Philippe",
    "Guillaume",
    "Manfred",
    "Enrico",
    "Saladin",
    "Baibars",
    "Isabeau",
    "Eleanor",
    "Matilda",
    "Ermengarde",
    "Ingeborg",
    "[KotR]Longsword",
    "[KotR]M\xFCller",
    "BlackPrince",
    "Ironside",
    "LionHeart",
    "Barbarossa",
    "El Cid",
});

// Some names hold a space, as "Papal States" does, so a province cannot be read back as a single
// word.
constexpr auto kProvinces = std::to_array<std::string_view>({
    "Anjou",     "Normandy", "Aquitaine", "Brittany",  "Burgundy",    "Champagne", "Flanders",
    "Provence",  "Toulouse", "Castile",   "Leon",      "Navarre",     "Aragon",    "Valencia",
    "Portugal",  "Granada",  "Wessex",    "Mercia",    "Northumbria", "Scotland",  "Wales",
    "Ireland",   "Saxony",   "Bavaria",   "Swabia",    "Franconia",   "Bohemia",   "Austria",
    "Hungary",   "Croatia",  "Serbia",    "Wallachia", "Poland",      "Silesia",   "Pomerania",
    "Lithuania", "Livonia",  "Novgorod",  "Kiev",      "Lombardy",    "Tuscany",   "Papal States",
    "Sicily",    "Greece",   "Anatolia",  "Syria",     "Egypt",       "Morocco",
});

// None of these is also a province, so a name tells which of the two lists it came from.
constexpr auto kCustomMaps = std::to_array<std::string_view>({
    "Twin Rivers",
    "King's Hill",
    "The Ford",
    "Crossroads",
    "Marshland",
    "Frozen Pass",
    "Green Meadow",
    "Highland Ridge",
    "Broken Bridge",
    "Valley of Tears",
});

// The second string of each entry is spelled exactly as in kProvinces. The compiler does not check
// this, so renaming a province means changing it here too. Provinces repeat: Syria stands for both
// Hattin and Arsuf, so only the first string identifies a battle.
constexpr auto kHistoricalBattles = std::to_array<HistoricalBattle>({
    {"Hastings", "Wessex"},
    {"Manzikert", "Anatolia"},
    {"Legnano", "Lombardy"},
    {"Hattin", "Syria"},
    {"Arsuf", "Syria"},
    {"Las Navas de Tolosa", "Castile"},
    {"Bouvines", "Flanders"},
    {"Lake Peipus", "Livonia"},
    {"Mohi", "Hungary"},
    {"Courtrai", "Flanders"},
    {"Bannockburn", "Scotland"},
    {"Crecy", "Normandy"},
    {"Poitiers", "Aquitaine"},
    {"Kosovo Polje", "Serbia"},
    {"Nicopolis", "Wallachia"},
    {"Agincourt", "Normandy"},
});

} // namespace

// The view covers a table with static storage, so it stays valid for the whole run and callers may
// keep it. Its length follows the table, so a new entry needs no change here. As the table is a
// compile-time constant, calling this while other globals are being initialised works as well.
std::span<const HistoricalBattle> HistoricalBattles() {
    return kHistoricalBattles;
}

std::span<const Faction> Factions() {
    return kFactions;
}

// The text is Windows-1252, one byte per letter, and not valid UTF-8 where a letter is accented:
// "Ren\xE9" "e" is five bytes long. Names may also contain brackets or a space, as "El Cid" does.
std::span<const std::string_view> PlayerNames() {
    return kPlayerNames;
}

std::span<const std::string_view> Provinces() {
    return kProvinces;
}

std::span<const std::string_view> CustomMaps() {
    return kCustomMaps;
}

} // namespace gen
