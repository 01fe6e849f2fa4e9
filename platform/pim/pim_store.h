// The contacts database pim.vol: contact records, the category list, pictures and the change
// log that feeds the PIM_ITEM_* notifications of every process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat/sqlite.h"
#include "windef.h"

namespace plat::pim {

// Text fields of a contact, in storage order.
enum Field : int {
    kFirstName,
    kMiddleName,
    kLastName,
    kFileAs,
    kCompanyName,
    kDepartment,
    kJobTitle,
    kMobile,
    kHome,
    kHome2,
    kHomeFax,
    kBusiness,
    kBusiness2,
    kBusinessFax,
    kPager,
    kCar,
    kEmail1,
    kEmail2,
    kEmail3,
    kWebPage,
    kCategories,
    kHomeStreet,
    kHomeCity,
    kHomeState,
    kHomePostalCode,
    kHomeCountry,
    kBusinessStreet,
    kBusinessCity,
    kBusinessState,
    kBusinessPostalCode,
    kBusinessCountry,
    kBody,
    kFieldCount
};
// Column name of a field.
const char* FieldColumn(Field f);
// The number fields, in the order FindMatchingContact tries them.
extern const Field kNumberFields[9];

struct ContactRecord {
    uint32_t oid = 0;  // 0 until saved
    std::u16string text[kFieldCount];
    double birthday = 0.0;     // DATE; 0 = none
    double anniversary = 0.0;  // DATE; 0 = none
    std::optional<std::u16string> ringtone;
    bool has_picture = false;
    bool file_as_auto = true;  // FileAs follows the names until it is set explicitly
};

enum class ChangeKind : int {
    kCreated = 0,
    kDeleted = 1,
    kChanged = 2
};
enum class ChangeOrigin : int {
    kLocal = 0,
    kRemote = 1
};

struct Change {
    int64_t seq = 0;
    uint32_t oid = 0;
    ChangeKind kind = ChangeKind::kChanged;
    ChangeOrigin origin = ChangeOrigin::kLocal;
};

// Largest picture the store keeps.
constexpr size_t kMaxPictureBytes = 8u << 20;

// "Last, First Middle", else the company, else the first e-mail, else the first number.
std::u16string ComputeFileAs(const ContactRecord& r);
// Case-folded sort key (ASCII and Latin-1 letters).
std::u16string FoldForSort(const std::u16string& s);
// The digits of a text.
std::u16string DigitsOf(const std::u16string& s);

// One connection to pim.vol, shared by the process. Every call takes the lock; results are
// copies. Errors are HRESULTs.
class Store {
public:
    // The store of the current device (reopened after plat::SetDeviceDir). Null with *hr set
    // when pim.vol cannot be opened.
    static std::shared_ptr<Store> Current(HRESULT* hr = nullptr);
    // A store on an explicit file (the notification listener opens its own).
    static std::shared_ptr<Store> Open(const std::string& path, HRESULT* hr);
    ~Store();

    const std::string& path() const { return path_; }

    HRESULT Load(uint32_t oid, ContactRecord* out);
    // The record at a 0-based position in the default order (E_INVALIDARG past the end).
    HRESULT LoadAt(size_t index, ContactRecord* out);
    // Inserts (oid 0: a new oid is given to *r) or updates. Optional picture: nullptr leaves it
    // as it is, an empty vector removes it.
    HRESULT Save(ContactRecord* r, const std::vector<uint8_t>* picture);
    HRESULT Delete(uint32_t oid);
    HRESULT ReadPicture(uint32_t oid, std::vector<uint8_t>* out);

    // The oid and the texts of `fields` of the record at a 0-based position in the default order
    // (E_INVALIDARG past the end), without the rest of the record: *texts gets them one after
    // another, (*ends)[i] where the i-th ends. Read in order, the records after it are read along
    // with it: a list of every contact costs one statement a batch.
    HRESULT LoadFieldsAt(size_t index, const std::vector<Field>& fields, uint32_t* oid, std::u16string* texts,
                         std::vector<size_t>* ends);

    // Object ids in the default order; the list is cached until the database changes.
    std::shared_ptr<const std::vector<uint32_t>> Ordered(HRESULT* hr);
    // 0-based position in the default order, -1 when absent.
    int IndexOf(uint32_t oid);

    HRESULT CategoryList(std::u16string* out);
    HRESULT AddCategories(const std::u16string& list);

    // Number matching and name matching of FindMatchingContact. 0 when nothing matches.
    uint32_t MatchNumber(const std::u16string& text, Field* field);
    uint32_t MatchName(const std::u16string& text);

    int64_t LastChange();
    HRESULT ChangesAfter(int64_t seq, std::vector<Change>* out);

    // Origin recorded with this process's changes (the device tool plays the outside world).
    static void SetOrigin(ChangeOrigin origin);

    sqlite3* db() { return db_; }
    std::recursive_mutex& mutex() { return mu_; }

private:
    Store() = default;
    HRESULT Init();
    HRESULT RecordChange(uint32_t oid, ChangeKind kind);
    void Wake();
    uint64_t Version();
    // Load, with the database known to be at `version`.
    HRESULT LoadAsOf(uint32_t oid, uint64_t version, ContactRecord* out);

    std::string path_;
    std::string notify_path_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex mu_;
    uint64_t local_writes_ = 0;
    uint64_t cached_version_ = ~0ull;
    std::shared_ptr<const std::vector<uint32_t>> ordered_;
    std::unordered_map<uint32_t, int> position_;  // built with ordered_
    sqlite3_stmt* load_stmt_ = nullptr;           // prepared once: Load runs for every item shown
    sqlite3_stmt* version_stmt_ = nullptr;        // likewise Version
    sqlite3_stmt* begin_stmt_ = nullptr;          // and the read transaction of a load
    sqlite3_stmt* commit_stmt_ = nullptr;

    // Whether nothing was committed since the last read that found the database still at
    // `settled_mark_` when it ended: the caches above and below then hold the database as it
    // is, and a read they answer needs no transaction. *mark is the mark now (when it can be
    // told: `marked`).
    bool Settled(plat::sqlite::CommitMark* mark, bool* marked);
    // After a read that began at `mark` and found the database at `version`: the caches hold
    // the database at that mark when nothing was committed meanwhile.
    void Settle(const plat::sqlite::CommitMark& mark, bool marked, uint64_t version);
    plat::sqlite::CommitWatch watch_;
    bool settled_ = false;
    plat::sqlite::CommitMark settled_mark_;
    uint64_t settled_version_ = 0;  // Version() at settled_mark_
    // The last records that Load read while the database was settled, handed out again while it
    // stays so. Each slot keeps its record's text buffers for the next record it takes.
    static constexpr size_t kRecentRecords = 16;
    struct Recent {
        uint32_t oid = 0;  // 0: empty
        ContactRecord record;
    };
    std::array<Recent, kRecentRecords> recent_;
    size_t recent_next_ = 0;
    void ForgetRecent();
    void KeepRecent(const ContactRecord& r);

    // Records read ahead by Load, each handed out once while the database is unchanged.
    static constexpr size_t kReadAhead = 64;
    sqlite3_stmt* batch_stmt_ = nullptr;
    std::unordered_map<uint32_t, ContactRecord> ahead_;
    uint64_t ahead_version_ = ~0ull;
    int last_loaded_ = -2;  // position in the default order of the last record loaded

    // The fields of the records after the last one LoadFieldsAt read, by position from
    // `fields_from_`, read while the database was at `fields_version_`: the texts of a row of, in `fields_text_` from `begin` (its fields' ends in `fields_ends_`).
    struct FieldsRow {
        uint32_t oid = 0;
        size_t begin = 0;
        bool read = false;
    };
    HRESULT ReadFieldsAhead(size_t index, const std::vector<Field>& fields);
    // Records a batch: SQLite makes a table of the batch's oids for each, so few and large.
    static constexpr size_t kFieldsBatch = 256;
    std::vector<Field> fields_;
    sqlite3_stmt* fields_stmt_ = nullptr;
    std::vector<FieldsRow> fields_ahead_;
    std::u16string fields_text_;
    std::vector<size_t> fields_ends_;  // fields_.size() a row, from the row's begin
    size_t fields_from_ = 0;
    uint64_t fields_version_ = ~0ull;

    // Number index for MatchNumber, rebuilt when the database changes.
    struct NumberEntry {
        uint32_t oid;
        Field field;
        std::u16string digits;
    };
    void BuildNumberIndex();
    uint64_t numbers_version_ = ~0ull;
    std::unordered_multimap<std::u16string, NumberEntry> numbers_exact_;   // all digits
    std::unordered_multimap<std::u16string, NumberEntry> numbers_suffix_;  // last 7 significant digits
};

// A DATE (days since 1899-12-30, the fraction the time of day) as a SYSTEMTIME; E_INVALIDARG
// outside 1601 to 9999.
HRESULT DateToSystemTime(double date, SYSTEMTIME* st);

// Path of the wake-up file of a device's notification listeners.
std::string NotifyPathFor(const std::string& device_dir);

}  // namespace plat::pim
