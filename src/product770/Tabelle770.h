#pragma once
// The table ids of the 770 sections: what the masks, the element writers and the print
// read their rows by.

inline constexpr int ID_RES_FRONTESPIZIO_770 = 3;
inline constexpr int ID_RES_SF = 50;
inline constexpr int ID_RES_SG = 51;
inline constexpr int ID_RES_SH = 52;
inline constexpr int ID_RES_SI = 53;
inline constexpr int ID_RES_SK = 54;
inline constexpr int ID_RES_SL = 55;
inline constexpr int ID_RES_SM = 56;
inline constexpr int ID_RES_SO = 57;
inline constexpr int ID_RES_SP = 58;
inline constexpr int ID_RES_SQ = 59;
inline constexpr int ID_RES_SOGGETTI_ESTINTI = 63;
inline constexpr int ID_RES_ST3 = 64; // ST rows 26-37
inline constexpr int ID_RES_ST2 = 65; // ST rows 38-49
inline constexpr int ID_RES_SS = 66;
inline constexpr int ID_RES_DI = 67;
inline constexpr int ID_RES_SY = 68;
inline constexpr int ID_RES_ST = 82;
inline constexpr int ID_RES_SV = 83;
inline constexpr int ID_RES_SX = 84;
