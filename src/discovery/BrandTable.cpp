/*
 * Builds the brand table from a fixed list of six brand definitions and the key file.
 * LoadBrandTable reads the file once, copies each definition into a row, and lets LoadKeyMaterial
 * fill in the row's hex texts and status. The finished rows then replace the table in one move.
 * Every look-up goes through Find, a linear search for the first matching short code. The getters
 * turn a miss into 0, an empty text, Missing or an ErrorValue.
 */
#include "discovery/BrandTable.h"

#include <array>

#include "cipher/WipeBytes.h"
#include "cipher/modKeyMaterial.h"
#include "platform/Conversions.h"
#include "platform/ErrorValue.h"
#include "trace/Trace.h"

namespace {

// The lengths each brand's lists must have: 32 key bytes become 64 hex digits, and 16 IV bytes
// become 32.
constexpr std::size_t KEY_VALUES = 32;
constexpr std::size_t IV_VALUES = 16;

struct BrandDefinition {
    const char* BrandCode;
    const char* ShortBrandCode;
    std::int32_t UDPPort;
    std::int32_t TCPPort;
};

// The six brands in the order they are added. The last one breaks the step of 10 on purpose.
constexpr std::array<BrandDefinition, 6> BRANDS = {{
    {"KORVAN", "KPS", 3600, 3500},
    {"MARLOW", "MPS", 3610, 3510},
    {"TELVIR", "TPS", 3620, 3520},
    {"KORVANFRANCE", "KFPS", 3630, 3530},
    {"ORBIS", "OPS", 3640, 3540},
    {"NIVALE", "NPS", 3690, 3590},
}};

// A zero from platform::CompareText counts as the same code. Find uses this for every look-up.
bool SameCode(const std::string& a, const std::string& b) { return platform::CompareText(a, b) == 0; }

// Called only when at least one list is Malformed. So a KEY that is merely Missing next to a
// malformed IV names "IV".
const char* KeyListName(modKeyMaterial::KeyListStatus key, modKeyMaterial::KeyListStatus iv) noexcept {
    using modKeyMaterial::KeyListStatus;
    if (key == KeyListStatus::Malformed && iv == KeyListStatus::Malformed) return "KEY and IV";
    return key == KeyListStatus::Malformed ? "KEY" : "IV";
}

// Reads the brand's KEY and IV lists and derives the row's hex texts; a row whose material is
// missing or malformed keeps empty texts.
void LoadKeyMaterial(BrandRow& row, const platform::ProfileFile& keys) {
    using modKeyMaterial::KeyListStatus;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;
    // Both lists are always read, even when the first fails, so the trace can name either list or
    // both.
    const KeyListStatus keyStatus = modKeyMaterial::ReadByteList(row.ShortBrandCode, "KEY", KEY_VALUES, key, keys);
    const KeyListStatus ivStatus = modKeyMaterial::ReadByteList(row.ShortBrandCode, "IV", IV_VALUES, iv, keys);
    if (keyStatus == KeyListStatus::Loaded && ivStatus == KeyListStatus::Loaded) {
        row.KeyHex = modKeyMaterial::BytesToHex(key);
        row.IvHex = modKeyMaterial::BytesToHex(iv);
        row.KeyStatus = BrandKeyStatus::Loaded;
    } else if (keyStatus == KeyListStatus::Malformed || ivStatus == KeyListStatus::Malformed) {
        row.KeyStatus = BrandKeyStatus::Malformed;
        // Names only: which brand and which list, never a value of it.
        Trace::WriteTrace(1, "BrandTable.LoadBrandTable()",
                          std::string("Lumora.keys: ") + KeyListName(keyStatus, ivStatus) + " of brand " +
                              row.ShortBrandCode + " is malformed (expected " +
                              std::to_string(KEY_VALUES) + " KEY and " + std::to_string(IV_VALUES) +
                              " IV values from 0 to 255, separated by commas); the brand has no key");
    } else {
        row.KeyStatus = BrandKeyStatus::Missing;
    }
    // Only the hex texts stay in the row. The byte vectors are wiped whatever the outcome.
    modCrypter::WipeBytes(key);
    modCrypter::WipeBytes(iv);
}

}  // namespace

void BrandTable::LoadBrandTable() { LoadBrandTable(modKeyMaterial::KeyFilePath()); }

void BrandTable::LoadBrandTable(const std::string& keysPath) {
    // One read of the file serves all six rows.
    const platform::ProfileFile keys = modKeyMaterial::ReadKeyFile(keysPath);
    std::vector<BrandRow> rows;
    rows.reserve(BRANDS.size());
    for (const BrandDefinition& brand : BRANDS) {
        BrandRow row;
        row.BrandCode = brand.BrandCode;
        row.ShortBrandCode = brand.ShortBrandCode;
        row.UDPPort = brand.UDPPort;
        row.TCPPort = brand.TCPPort;
        LoadKeyMaterial(row, keys);
        rows.push_back(std::move(row));
    }
    // The rows replace the table only after all of them are built, so an exception partway through
    // leaves the previous table as it was.
    m_colRows = std::move(rows);
}

const BrandRow* BrandTable::Find(const std::string& ShortBrandCode) const noexcept {
    for (const BrandRow& row : m_colRows) {
        // The first match wins. The short codes in BRANDS are all distinct, so at most one row can
        // match.
        if (SameCode(row.ShortBrandCode, ShortBrandCode)) return &row;
    }
    return nullptr;
}

const BrandRow& BrandTable::Item(std::size_t index) const {
    // Error 9 for any index at or past Count(), which on an empty table means every index.
    if (index >= m_colRows.size()) throw ErrorValue::Runtime(9, "BrandTable.Item");
    return m_colRows[index];
}

const BrandRow& BrandTable::Item(const std::string& ShortBrandCode) const {
    const BrandRow* row = Find(ShortBrandCode);
    if (!row) throw ErrorValue::Runtime(5, "BrandTable.Item");
    return *row;
}

bool BrandTable::Exists(const std::string& ShortBrandCode) const noexcept { return Find(ShortBrandCode) != nullptr; }

// An unknown code gives 0 rather than an exception. Only the Item overloads and GetBrandCode raise
// an error for an unknown code.
std::int32_t BrandTable::GetDefaultUDPPort(const std::string& ShortBrandCode) const noexcept {
    const BrandRow* row = Find(ShortBrandCode);
    return row ? row->UDPPort : 0;
}

std::int32_t BrandTable::GetDefaultTCPPort(const std::string& ShortBrandCode) const noexcept {
    const BrandRow* row = Find(ShortBrandCode);
    return row ? row->TCPPort : 0;
}

std::string BrandTable::GetBrandKeyHex(const std::string& ShortBrandCode) const {
    const BrandRow* row = Find(ShortBrandCode);
    // Empty both for an unknown code and for a row whose KeyStatus is not Loaded, because
    // LoadKeyMaterial leaves that row's texts empty.
    return row ? row->KeyHex : std::string();
}

std::string BrandTable::GetBrandIvHex(const std::string& ShortBrandCode) const {
    const BrandRow* row = Find(ShortBrandCode);
    return row ? row->IvHex : std::string();
}

std::string BrandTable::GetBrandCode(const std::string& ShortBrandCode) const {
    const BrandRow* row = Find(ShortBrandCode);
    if (!row) throw ErrorValue::Runtime(5, "BrandTable.GetBrandCode");
    return row->BrandCode;
}

BrandKeyStatus BrandTable::KeyStatus(const std::string& ShortBrandCode) const noexcept {
    const BrandRow* row = Find(ShortBrandCode);
    return row ? row->KeyStatus : BrandKeyStatus::Missing;
}
