// Ids shared by resource_test.rc and resource_test.cpp.
#define IDS_FIRST 101
#define IDS_QUOTED 102
#define IDS_EMPTY_NEIGHBOUR 104
#define IDS_LONG 200
#define IDS_UNICODE 4096
#define IDR_BLOB 300
#define IDD_EMPTY 130
