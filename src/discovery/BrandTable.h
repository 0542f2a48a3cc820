#pragma once
// The brand table of the discovery client: the six brands of the protection service with their
// codes, default ports and cipher key texts, keyed by short brand code without regard to case.
// Built once (LoadBrandTable) and unchanged afterwards. The key and IV texts are derived from the
// brand's section of Lumora.keys and exist only in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a brand's key material came out of Lumora.keys. With anything but Loaded the row's key and
// IV texts are empty, as for an unknown brand, and the cipher falls back to its defaults.
enum class BrandKeyStatus {
    Loaded,
    Missing,    // no file, no section for the brand, or no KEY or IV value in it
    Malformed,  // a value that is not a number from 0 to 255, or not 32 KEY / 16 IV values
};

struct BrandRow {
    std::string BrandCode;       // "KORVAN"
    std::string ShortBrandCode;  // "KPS": the row's key
    std::int32_t UDPPort = 0;    // discovery
    std::int32_t TCPPort = 0;    // extended query
    std::string KeyHex;          // 64 upper-case hex digits, or "" (see KeyStatus)
    std::string IvHex;           // 32 upper-case hex digits, or ""
    BrandKeyStatus KeyStatus = BrandKeyStatus::Missing;
};

class BrandTable {
public:
    // An empty table: every look-up finds nothing until LoadBrandTable has run.
    BrandTable() = default;

    // Builds the six rows in their fixed order, key material from the application folder's
    // Lumora.keys (or from keysPath). Writes no trace item for a missing file or section; a
    // malformed value is traced at level 1 with the brand and the key name, never the values.
    // Running it again rebuilds the table.
    void LoadBrandTable();
    void LoadBrandTable(const std::string& keysPath);

    std::size_t Count() const noexcept { return m_colRows.size(); }
    // Row by position, 0 to Count() - 1; raises ErrorValue 9 (subscript out of range) otherwise.
    const BrandRow& Item(std::size_t index) const;
    // Row by short brand code, case ignored; raises ErrorValue 5 when no row has that key.
    const BrandRow& Item(const std::string& ShortBrandCode) const;
    bool Exists(const std::string& ShortBrandCode) const noexcept;

    // Default ports of the brand, or 0 when no row has that key. The caller resolves an empty
    // code to its own ShortBrandCode first.
    std::int32_t GetDefaultUDPPort(const std::string& ShortBrandCode) const noexcept;
    std::int32_t GetDefaultTCPPort(const std::string& ShortBrandCode) const noexcept;
    // Key and IV texts of the brand, or "" when no row has that key or its material did not load.
    std::string GetBrandKeyHex(const std::string& ShortBrandCode) const;
    std::string GetBrandIvHex(const std::string& ShortBrandCode) const;
    // Brand code of the row; raises ErrorValue 5 when no row has that key.
    std::string GetBrandCode(const std::string& ShortBrandCode) const;
    // Missing for an unknown code.
    BrandKeyStatus KeyStatus(const std::string& ShortBrandCode) const noexcept;

private:
    const BrandRow* Find(const std::string& ShortBrandCode) const noexcept;

    std::vector<BrandRow> m_colRows;  // in the order they were added
};
