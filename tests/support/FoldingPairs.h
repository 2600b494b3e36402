#pragma once

// What people type and a stored value, and whether the searches (the quick find, the lists' filters, the note
// editor's customer picker) find the value by it. Letters without a decomposition are typed as spelled without
// them: "lodz" for "Łódź", "weiss" for "Weiß".
namespace bv::test {

struct FoldingPair {
    const char* name;
    const char* typed;
    const char* stored;
    bool found;
};

inline constexpr FoldingPair kFoldingPairs[] = {
    {"l with stroke and accents", "lodz", "Łódź", true},
    {"capitals typed, small letters stored", "LODZ", "łódź", true},
    {"l with stroke at the start", "lukasz", "Łukasz", true},
    {"o with stroke", "orsted", "Ørsted", true},
    {"o with stroke at the end", "tromso", "Tromsø", true},
    {"sharp s as ss", "weiss", "Weiß", true},
    {"sharp s in capitals", "WEISS", "weiß", true},
    {"capital sharp s", "weiss", "WEIẞ", true},
    {"sharp s typed finds ss", "weiß", "Weiss", true},
    {"the start of the two letters of sharp s", "weis", "Weiß", true},
    {"ae", "aerin", "Ærin", true},
    {"ae and o with stroke", "aero", "Ærø", true},
    {"d with stroke", "dorde", "Đorđe", true},
    {"thorn", "thorunn", "Þórunn", true},
    {"eth", "gudrun", "Guðrún", true},
    {"oe", "oeuvre", "Œuvre", true},
    {"dotless i", "kirikkale", "Kırıkkale", true},
    {"h with stroke, two words", "hal safi", "Ħal Safi", true},
    {"l with middle dot", "parallel", "Paraŀlel", true},
    {"eng", "inga", "Iŋgá", true},
    {"stroke typed finds the plain letter", "łodz", "Lodz", true},
    {"umlauts are not spelled out", "mueller", "Müller", false},
    {"no other letter", "lodz", "Lodi", false},
    {"sharp s is not one s", "weisb", "Weiß", false},
};

} // namespace bv::test
