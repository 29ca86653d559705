#pragma once
// What a message shows and what it answers: the message types, the button
// sets and the modal results. The data module asks its questions with these
// through a hook; the message dialog of the UI library answers them.

#include <cstdint>
#include <functional>
#include <initializer_list>

// The toolkit's standard modal results that the dialog's buttons give.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

enum TMessageDialogType : int {
    mdtInformation,
    mdtConfirmation,
    mdtError,
    mdtWarning,
    mdtHelp,
    mdtDelete,
    mdtIndexInfo,
    mdtIndexLock,
    mdtInsert,
    mdtCommit,
    mdtEmptyTable,
    mdtRequired,
    mdtFalseValue,
    mdtDeleteConfirm,
    mdtWarningWrite,
    mdtConnectError,
    mdtGenerateError,
    mdtRightAbsent,
    mbtWarningBackgroundYellow,
};
inline constexpr int MessageDialogTypeCount = 19;

enum TMessageButtonType : int {
    mbtOK,
    mbtCancel,
    mbtYes,
    mbtNo,
    mbtAll,
    mbtYesToAll,
    mbtNoToAll,
    mbtAbort,
    mbtRetry,
    mbtIgnore,
};
inline constexpr int MessageButtonTypeCount = 10;

// A set of button types: bit n stands for the button type of value n.
class TMessageButtons {
public:
    constexpr TMessageButtons() = default;
    constexpr TMessageButtons(std::initializer_list<TMessageButtonType> buttons)
    {
        for (TMessageButtonType b : buttons)
            Include(b);
    }
    static constexpr TMessageButtons FromBits(std::uint16_t bits)
    {
        TMessageButtons s;
        s.FBits = bits;
        return s;
    }
    constexpr void Include(TMessageButtonType b) { FBits |= Bit(b); }
    constexpr bool Contains(TMessageButtonType b) const { return (FBits & Bit(b)) != 0; }
    constexpr std::uint16_t Bits() const { return FBits; }
    // Only the ten button types count; the other bits choose nothing.
    constexpr int Count() const
    {
        int n = 0;
        for (int i = 0; i < MessageButtonTypeCount; ++i)
            n += (FBits >> i) & 1;
        return n;
    }

private:
    static constexpr std::uint16_t Bit(TMessageButtonType b)
    {
        return (b >= 0 && b < 16) ? static_cast<std::uint16_t>(1u << b) : 0;
    }
    std::uint16_t FBits = 0;
};

// Runs when the dialog closes.
using TCallBackProc = std::function<void()>;
