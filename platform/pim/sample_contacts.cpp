// The sample contacts of a new device, written through the object model like any program would.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pim_device.h"
#include "pimstore.h"
#include "plat/text.h"
#include "winbase.h"

namespace plat::pim {

namespace {

// One row of the table below. Texts are UTF-8 and must not be null, because Put and the ringtone
// step read the first byte to see whether there is a value; an empty string leaves the property of
// the new contact untouched.
struct Sample {
    const char* first;
    const char* last;
    const char* company;
    const char* job;
    const char* mobile;
    const char* home;
    const char* work;
    const char* email;
    int by, bm, bd;  // birthday, 0 = none
    // One string even for several categories, separated by commas as in "Business, Personal"; it
    // is handed over whole in a single put_Categories.
    const char* categories;
    int picture;  // 0 none, else an avatar colour 1..8
    // Full device path of the sound, or empty for none. It is set through IItem::SetProps and not
    // through Put like the other texts.
    const char* ringtone;
};

// Fictional numbers: NANP 555-01xx, and the drama ranges or plausible forms elsewhere.
const Sample kSamples[] = {
    {"Emma", "Johnson", "Brightline Media", "Producer", "+1 (212) 555-0143", "+1 (212) 555-0178", "",
     "emma.johnson@brightline.example", 1986, 3, 14, "Personal", 1, "\\Windows\\Rings\\Classic.wav"},
    {"Liam", "Carter", "Northwind Traders", "Sales Manager", "+1 (415) 555-0112", "", "+1 (415) 555-0190",
     "liam.carter@northwind.example", 1979, 11, 2, "Business", 0, ""},
    {"Olivia", "Martinez", "", "", "+1 (305) 555-0167", "+1 (305) 555-0121", "", "olivia.m@mail.example", 1992, 7, 23,
     "Personal", 2, ""},
    {"Noah", "Williams", "Cascade Engineering", "Structural Engineer", "+1 (206) 555-0184", "", "+1 (206) 555-0102",
     "nwilliams@cascade-eng.example", 1983, 5, 9, "Business", 0, ""},
    {"Ava", "Brown", "", "", "+1 (617) 555-0155", "+1 (617) 555-0133", "", "ava.brown@mail.example", 1995, 1, 30,
     "Personal", 3, "\\Windows\\Rings\\Chimes.wav"},
    {"Ethan", "Davis", "Lakeshore Bank", "Loan Officer", "+1 (312) 555-0119", "", "+1 (312) 555-0176",
     "ethan.davis@lakeshorebank.example", 1975, 9, 18, "Business", 0, ""},
    {"Sophia", "Miller", "Miller & Rhodes", "Partner", "+1 (713) 555-0148", "+1 (713) 555-0105", "+1 (713) 555-0161",
     "sophia@millerrhodes.example", 1969, 12, 5, "Business, Personal", 4, ""},
    {"Mason", "Wilson", "", "", "+1 (503) 555-0127", "", "", "mason.wilson@mail.example", 2001, 4, 11, "Personal", 0,
     ""},
    {"Isabella", "Moore", "Pinecrest Clinic", "Physician", "+1 (702) 555-0139", "", "+1 (702) 555-0188",
     "dr.moore@pinecrest.example", 1981, 8, 27, "Business", 5, ""},
    {"James", "Taylor", "", "", "+1 (404) 555-0116", "+1 (404) 555-0192", "", "jtaylor@mail.example", 1990, 2, 8,
     "Personal", 0, "\\Windows\\Rings\\Marimba.wav"},
    {"Mia", "Anderson", "Harbor Freight Lines", "Dispatcher", "+1 (604) 555-0153", "", "+1 (604) 555-0174",
     "mia.anderson@harborfreight.example", 1988, 6, 3, "Business", 0, ""},
    {"Lucas", "Thomas", "", "", "+1 (416) 555-0131", "+1 (416) 555-0109", "", "lucas.thomas@mail.example", 1993, 10, 19,
     "Personal", 6, ""},
    {"Charlotte", "Jackson", "Summit Outfitters", "Store Manager", "+1 (720) 555-0162", "", "+1 (720) 555-0117",
     "cjackson@summit.example", 1984, 3, 1, "Business", 0, ""},
    {"Benjamin", "White", "", "", "+1 (215) 555-0170", "", "", "ben.white@mail.example", 1977, 7, 7, "Personal", 0, ""},
    {"Amelia", "Harris", "Redwood Analytics", "Data Scientist", "+1 (650) 555-0125", "", "+1 (650) 555-0199",
     "amelia.harris@redwood.example", 1991, 11, 21, "Business", 7, ""},
    {"Henry", "Clark", "", "", "+1 (602) 555-0144", "+1 (602) 555-0186", "", "henry.clark@mail.example", 1965, 4, 16,
     "Personal", 0, ""},
    {"Harper", "Lewis", "Bluewater Marine", "Captain", "+1 (757) 555-0158", "", "", "harper@bluewater.example", 1980, 9,
     29, "Business", 0, ""},
    {"Alexander", "Young", "", "", "+1 (214) 555-0103", "+1 (214) 555-0147", "", "alex.young@mail.example", 1998, 5, 25,
     "Personal", 8, ""},
    {"Evelyn", "King", "Kingsley Law", "Attorney", "+1 (202) 555-0136", "", "+1 (202) 555-0181",
     "eking@kingsleylaw.example", 1972, 1, 12, "Business", 0, ""},
    {"Daniel", "Wright", "", "", "+1 (480) 555-0122", "", "", "dan.wright@mail.example", 1987, 8, 4, "Personal", 0, ""},
    {"Oliver", "Bennett", "Thames Digital", "Designer", "+44 7700 900123", "+44 20 7946 0321", "+44 20 7946 0852",
     "oliver.bennett@thamesdigital.example", 1985, 2, 17, "Business", 1, ""},
    {"Amelie", "Dubois", "", "", "+33 6 12 34 56 78", "+33 1 42 68 53 00", "", "amelie.dubois@courriel.example", 1990,
     6, 21, "Personal", 2, "\\My Documents\\My Ringtones\\Sunrise.wav"},
    {"Lukas", "Schneider", "Rheinwerk GmbH", "Projektleiter", "+49 151 23456789", "", "+49 30 901820",
     "l.schneider@rheinwerk.example", 1978, 10, 3, "Business", 0, ""},
    {"Giulia", "Rossi", "", "", "+39 347 123 4567", "+39 06 6982 1234", "", "giulia.rossi@posta.example", 1994, 12, 24,
     "Personal", 3, ""},
    {"Javier", "García", "Solana Energía", "Ingeniero", "+34 612 345 678", "", "+34 91 555 0142",
     "javier.garcia@solana.example", 1982, 4, 28, "Business", 0, ""},
    {"Sofía", "López", "", "", "+52 55 1234 5678", "+52 55 5555 0199", "", "sofia.lopez@correo.example", 1996, 9, 15,
     "Personal", 4, ""},
    {"Hiroshi", "Tanaka", "Sakura Electronics", "Engineer", "+81 90 1234 5678", "", "+81 3 5555 0123",
     "h.tanaka@sakura-elec.example", 1976, 3, 22, "Business", 0, ""},
    {"Priya", "Sharma", "Lotus Software", "Team Lead", "+91 98765 43210", "", "+91 22 5555 0134",
     "priya.sharma@lotussoft.example", 1989, 11, 8, "Business", 5, ""},
    {"Chloe", "Nguyen", "", "", "+61 412 345 678", "+61 2 5550 1234", "", "chloe.nguyen@mail.example", 1997, 7, 30,
     "Personal", 0, ""},
    {"Lucas", "Silva", "Paulista Imports", "Buyer", "+55 11 91234 5678", "", "+55 11 5555 0177",
     "lucas.silva@paulista.example", 1984, 1, 5, "Business", 0, ""},
    {"Erik", "Lindqvist", "", "", "+46 70 123 45 67", "+46 8 555 012 34", "", "erik.lindqvist@post.example", 1971, 5,
     13, "Personal", 6, ""},
    {"Thandiwe", "Mokoena", "Cape Vineyards", "Winemaker", "+27 82 123 4567", "", "+27 21 555 0148",
     "thandi@capevineyards.example", 1986, 8, 19, "Business", 0, ""},
    {"Seán", "O'Brien", "", "", "+353 87 123 4567", "+353 1 555 0192", "", "sean.obrien@mail.example", 1980, 3, 17,
     "Personal", 0, ""},
    {"Mei", "Chen", "Pearl River Trading", "Director", "+86 139 1234 5678", "", "+86 21 5555 0126",
     "mei.chen@pearlriver.example", 1974, 2, 10, "Business, Personal", 7, ""},
    {"Anna", "Kowalski", "", "", "+48 601 234 567", "", "", "anna.kowalski@poczta.example", 1999, 10, 26, "Personal", 0,
     ""},
    {"Grace", "Robinson", "Maple Leaf Realty", "Agent", "+1 (905) 555-0114", "", "+1 (905) 555-0165",
     "grace@mapleleafrealty.example", 1983, 12, 1, "Business", 0, "\\Windows\\Rings\\Chimes.wav"},
    {"Samuel", "Hughes", "", "", "+1 (808) 555-0187", "+1 (808) 555-0128", "", "sam.hughes@mail.example", 1968, 6, 6,
     "Personal", 8, ""},
    {"Zoe", "Campbell", "Evergreen Schools", "Teacher", "+1 (971) 555-0151", "", "", "zoe.campbell@evergreen.example",
     1993, 4, 2, "Personal", 0, ""},
    {"", "", "Dr. Patel's Dental", "", "", "", "+1 (425) 555-0100", "front.desk@pateldental.example", 0, 0, 0,
     "Business", 0, ""},
    {"Mom", "", "", "", "+1 (425) 555-0163", "+1 (425) 555-0138", "", "", 1955, 9, 9, "Personal", 1,
     "\\Windows\\Rings\\Marimba.wav"},
};

// Channels run from 0 to 1; DrawAvatar scales them to bytes.
struct Rgb {
    double r, g, b;
};

// SampleAvatarPng picks an entry with a mask of 7, so the table has to keep exactly eight entries
// for that index to reach each one and stay inside.
const Rgb kAvatarColours[8] = {
    {0.20, 0.55, 0.85}, {0.90, 0.45, 0.25}, {0.30, 0.70, 0.45}, {0.75, 0.30, 0.60},
    {0.50, 0.40, 0.85}, {0.85, 0.70, 0.20}, {0.25, 0.65, 0.70}, {0.85, 0.30, 0.35},
};

// A head-and-shoulders silhouette on a gradient, 4x4 supersampled.
std::vector<uint8_t> DrawAvatar(int w, int h, const Rgb& c)
{
    // Three bytes a pixel, rows from the top without padding, which is the layout EncodePng steps
    // through. The cast comes first so that the whole product is computed in size_t.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    double s = std::min(w, h);
    // The head is a circle sized by the shorter side, so it stays round in any shape of picture.
    // At 160x160 its centre is (80, 64) and its radius 30.4.
    double hx = w * 0.5, hy = h * 0.40, hr = s * 0.19;
    // The shoulders are an ellipse centred just below the bottom edge, so only its upper part
    // shows. At 160x160 it tops out at y = 105.6 while the head ends at 94.4, which leaves a strip
    // of background as the neck gap.
    double bx = w * 0.5, by = h * 1.02, brx = s * 0.40, bry = s * 0.36;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Sample points sit in the middle of the 4x4 cells, at 0.125, 0.375, 0.625 and
                    // 0.875 of the pixel, so they are spread evenly around its centre.
                    double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    double dh = (px - hx) * (px - hx) + (py - hy) * (py - hy);
                    // Distance from the ellipse's centre in units of its radii, squared: 1.0 is
                    // the outline. The head test likewise compares squares, which spares a square
                    // root for each sample.
                    double db = ((px - bx) / brx) * ((px - bx) / brx) + ((py - by) / bry) * ((py - by) / bry);
                    if (dh <= hr * hr || db <= 1.0) ++inside;
                }
            // Runs from 0 in the top row to 1 in the bottom row. The height must be at least 2, or
            // this divides by zero; SampleAvatarPng turns smaller sizes away before calling.
            double t = double(y) / (h - 1);
            double shade = 1.0 - 0.35 * t;
            // The share of the 16 samples that hit the figure, used as its opacity: 16 gives plain
            // foreground, 0 plain background, and 8 an even mix that smooths the outline.
            double a = inside / 16.0;
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const double fg = 0.96;
            // Colours, shade and opacity all lie between 0 and 1, so the result fits a byte
            // without clamping. For the first colour, red in the top row is 255 * 0.20 = 51
            // outside the figure and 255 * 0.96, rounded to 245, inside it.
            p[0] = uint8_t(std::lround(255 * (c.r * shade * (1 - a) + fg * a)));
            p[1] = uint8_t(std::lround(255 * (c.g * shade * (1 - a) + fg * a)));
            p[2] = uint8_t(std::lround(255 * (c.b * shade * (1 - a) + fg * a)));
        }
    }
    return rgb;
}

// Output callback for libpng, which calls it repeatedly with pieces of the file. The io pointer is
// the vector that EncodePng registered, and each piece is appended to it.
void WriteToVector(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Encodes packed 8-bit RGB rows as a PNG in memory. The bytes are appended to *out, which is not
// cleared first, so the caller passes an empty vector to get just the file.
bool EncodePng(int w, int h, const std::vector<uint8_t>& rgb, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp, so a failure in any write call below
    // arrives here and returns false. Both pointers are set before setjmp and not changed between
    // it and such a jump, which keeps their values defined for the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    // Has to come before png_write_info, which already produces output.
    png_set_write_fn(png, out, WriteToVector, nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each row starts w * 3 bytes after the one before, matching the 8-bit RGB format declared in
    // the header.
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Makes a BSTR that the caller must free with SysFreeString. The length is counted in UTF-16 units
// after conversion: "García" is 7 bytes in UTF-8 but 6 units here.
BSTR B(const char* utf8)
{
    std::u16string w = plat::Utf8ToWide(utf8);
    return SysAllocStringLen(w.data(), UINT(w.size()));
}

// Sets one text property through a pointer to its IContact setter, so that conversion and freeing
// are written once. An empty value returns S_OK without calling the setter. The BSTR remains the
// caller's in COM, hence the free after the call whatever its result.
HRESULT Put(IContact* c, HRESULT (STDMETHODCALLTYPE IContact::*put)(BSTR), const char* v)
{
    if (!*v) return S_OK;
    BSTR b = B(v);
    HRESULT hr = (c->*put)(b);
    SysFreeString(b);
    return hr;
}

}  // namespace

// Draws and encodes one avatar. A width or height of 1 or less gives an empty vector, which the
// seeding code takes as no picture.
std::vector<uint8_t> SampleAvatarPng(int width, int height, int colour)
{
    std::vector<uint8_t> png;
    if (width <= 1 || height <= 1) return png;
    // Colours count from 1, and the mask wraps others into the table: 1 gives index 0, 8 gives 7,
    // and 9 gives 0 again.
    EncodePng(width, height, DrawAvatar(width, height, kAvatarColours[(colour - 1) & 7]), &png);
    return png;
}

// Returns true both after writing the samples and when the folder already held contacts. On false,
// *error names the failed step if the caller passed a string; null is allowed.
bool SeedSampleContacts(std::string* error)
{
    // Returns false so that a failing step can report and leave in one statement. With E_FAIL the
    // text reads like "saving a contact failed (0x80004005)".
    auto fail = [&](const char* what, HRESULT hr) {
        if (error) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s failed (0x%08X)", what, unsigned(hr));
            *error = buf;
        }
        return false;
    };
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return fail("starting COM", hr);
    // Declared only after COM has started, so a failed start is not balanced by an uninitialize.
    // It stands before the application guard because locals are destroyed in reverse: the
    // application is released while COM is still running.
    struct ComGuard {
        ~ComGuard() { CoUninitialize(); }
    } com_guard;
    IPOutlookApp2* app = nullptr;
    hr = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                          reinterpret_cast<void**>(&app));
    if (FAILED(hr)) return fail("creating the contacts application", hr);
    // Logs off and then drops the reference on every return from here on, including the early
    // ones.
    struct Guard {
        IPOutlookApp2* app;
        ~Guard()
        {
            app->Logoff();
            app->Release();
        }
    } guard{app};
    hr = app->Logon(0);
    if (FAILED(hr)) return fail("opening the contacts store", hr);
    IFolder* folder = nullptr;
    hr = app->GetDefaultFolder(olFolderContacts, &folder);
    if (FAILED(hr)) return fail("opening the contacts folder", hr);
    IPOutlookItemCollection* items = nullptr;
    hr = folder->get_Items(&items);
    // Released before the result is looked at, so the error return below does not leak the folder.
    folder->Release();
    if (FAILED(hr)) return fail("opening the contacts", hr);
    int count = 0;
    items->get_Count(&count);
    items->Release();
    if (count > 0) return true;  // a device that already has contacts keeps them

    // Counts the samples with a picture, not all samples; it selects the picture's shape.
    int n = 0;
    for (const Sample& s : kSamples) {
        IContact* c = nullptr;
        hr = app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c));
        if (FAILED(hr)) return fail("creating a contact", hr);
        // The results of the setters are not examined: a property that is refused does not stop
        // the seeding, whereas a failed CreateItem or Save does.
        Put(c, &IContact::put_FirstName, s.first);
        Put(c, &IContact::put_LastName, s.last);
        Put(c, &IContact::put_CompanyName, s.company);
        Put(c, &IContact::put_JobTitle, s.job);
        Put(c, &IContact::put_MobileTelephoneNumber, s.mobile);
        Put(c, &IContact::put_HomeTelephoneNumber, s.home);
        Put(c, &IContact::put_BusinessTelephoneNumber, s.work);
        Put(c, &IContact::put_Email1Address, s.email);
        Put(c, &IContact::put_Categories, s.categories);
        if (s.by) {
            // The time fields stay zero, so the birthday falls on midnight and the DATE is a whole
            // number: 1999-10-26 becomes 36459. If the conversion fails, the contact is saved
            // without a birthday.
            SYSTEMTIME st{};
            st.wYear = WORD(s.by);
            st.wMonth = WORD(s.bm);
            st.wDay = WORD(s.bd);
            DATE d = 0;
            if (SUCCEEDED(app->SystemTimeToVariantTime(&st, &d))) c->put_Birthday(d);
        }
        // The ringtone and picture go through this second interface. The pointer is tested instead
        // of the result, so without it both steps are skipped and the rest is still saved.
        IItem* item = nullptr;
        c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
        if (item && *s.ringtone) {
            std::u16string path = plat::Utf8ToWide(s.ringtone);
            CEPROPVAL v = {};
            v.propid = PIMPR_RINGTONE;
            // Only borrows the buffer of path, which therefore has to live until SetProps has
            // returned.
            v.val.lpwstr = path.data();
            item->SetProps(0, 1, &v);
        }
        if (item && s.picture) {
            // A few shapes, so that fitting and covering both show.
            static const int kSizes[3][2] = {{160, 160}, {200, 150}, {120, 180}};
            // Cycles through the shapes: the first sample with a picture gets 160x160, the second
            // 200x150, the third 120x180, and the fourth 160x160 again.
            const int* size = kSizes[n % 3];
            std::vector<uint8_t> png = SampleAvatarPng(size[0], size[1], s.picture);
            IStream* stream = nullptr;
            if (!png.empty() && SUCCEEDED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream))) {
                ULONG written = 0;
                stream->Write(png.data(), ULONG(png.size()), &written);
                // The picture is written and committed before the contact's Save below, so it is
                // in place when the contact is stored.
                stream->Commit(STGC_DEFAULT);
                stream->Release();
            }
            // Advances even if the picture could not be made or opened, so the shapes of later
            // samples do not depend on earlier failures.
            ++n;
        }
        hr = c->Save();
        // QueryInterface gave item a reference of its own, so it is released as well as c. Both go
        // before the result of Save is tested, which keeps the error return from leaking them.
        if (item) item->Release();
        c->Release();
        if (FAILED(hr)) return fail("saving a contact", hr);
    }
    return true;
}

}  // namespace plat::pim
