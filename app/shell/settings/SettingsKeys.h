// The application's settings keys with their defaults: the values of the per-user settings
// store (one section per group of options) and of the settings file "Brevix.ini".
#pragma once

#include <cstddef>

// An integer value of the per-user store. nDefault is the value a getter uses when the key
// is missing; a few keys read with another default or a fix-up, said at their getters.
struct CIntSettingKey {
    const char* section;
    const char* key;
    int nDefault;
};

// A string value, with the default used when it is missing.
struct CStringSettingKey {
    const char* section;
    const char* key;
    const char* pszDefault;
};

// Every integer key of the store, section by section in a fixed order.
extern const CIntSettingKey kIntSettingKeys[];
extern const std::size_t kIntSettingKeyCount;

// Every string key of the store with a fixed name.
extern const CStringSettingKey kStringSettingKeys[];
extern const std::size_t kStringSettingKeyCount;

// The integer and string keys of "Brevix.ini".
extern const CIntSettingKey kBrevixIntKeys[];
extern const std::size_t kBrevixIntKeyCount;
extern const CStringSettingKey kBrevixStringKeys[];
extern const std::size_t kBrevixStringKeyCount;

// The built-in default of each of the 19 song font slots: "face,size,bold,italic".
constexpr int kDefaultFontSlots = 19;
extern const char* const kDefaultFontTexts[kDefaultFontSlots];

// The note lengths (ticks) of the "DurationAdjustment" values, named "t%i".
constexpr int kDurationAdjustmentLengths = 13;
extern const int kDurationAdjustmentTicks[kDurationAdjustmentLengths];

// The key of a section's table, or null.
const CIntSettingKey* FindIntSettingKey(const char* section, const char* key);
const CStringSettingKey* FindStringSettingKey(const char* section, const char* key);
