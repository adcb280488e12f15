#include "ILBridge_CameraSelectionDialog.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "ComponentClass.h"
#include "MemberCall.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "platform/RuntimeHost.h"
#include "runtime/ManagedArray.h"
#include "runtime/ManagedCall.h"

namespace Orvix::Bridge {
namespace {

using Orvix::Runtime::Constructor;
using Orvix::Runtime::FindThunk;
using Orvix::Runtime::Invoke;
using Orvix::Runtime::NewObject;
using Orvix::Runtime::NewString;
using Orvix::Runtime::ThrowNullReference;

using Predicate = MonoBoolean (*)(MonoObject*, MonoException**);
using ArrayGetter = MonoArray* (*)(MonoObject*, MonoException**);
using StringAction = void (*)(MonoObject*, MonoString*, MonoException**);

// The members every component has, looked up on the first construction.
struct SelectionDialogMembers {
    MonoClass* klass;
    Constructor construct;
    Predicate showModal;
    ArrayGetter selectedCameraGuids;
    StringAction setTitle;

    static const SelectionDialogMembers& Get() {
        static const SelectionDialogMembers members = [] {
            MonoClass* k = LoadComponentClass<OrvixManaged::Gui::CameraSelectionDialog>();
            return SelectionDialogMembers{
                k,
                FindThunk<Constructor>(k, ".ctor", 0),
                FindThunk<Predicate>(k, "ShowModal", 0),
                FindThunk<ArrayGetter>(k, "GetSelectedCameraGuids", 0),
                FindThunk<StringAction>(k, "SetTitle", 1),
            };
        }();
        return members;
    }
};

using Call = MemberCall<SelectionDialogMembers>;

// Not a member every component has: looked up on its first call, so that a component without it
// still constructs; calling it then throws System.MissingMethodException, and the next call looks
// again.
struct SelectionDialogCameras {
    StringAction setCameras;

    static const SelectionDialogCameras& Get() {
        static const SelectionDialogCameras members{
            FindThunk<StringAction>(SelectionDialogMembers::Get().klass, "SetCameras", 1)};
        return members;
    }
};

// Identifiers copied between two safepoints: a long copy-out must not hold up a collection.
constexpr unsigned int kCopyBlock = 1024;

// Where the four words sit inside a managed identifier object of `klass`.
struct WordOffsets {
    uint32_t at[4];
    bool contiguous;  // the four in order, one after the other, as in ZetGuid
};

WordOffsets OffsetsOf(MonoClass* klass) {
    WordOffsets offsets{};
    for (int word = 0; word < 4; ++word) {
        offsets.at[word] = Orvix::Runtime::FieldOffset(klass, OrvixManaged::kZetGuidFields[word]);
    }
    offsets.contiguous = true;
    for (int word = 1; word < 4; ++word) {
        offsets.contiguous =
            offsets.contiguous && offsets.at[word] == offsets.at[0] + word * sizeof(uint32_t);
    }
    return offsets;
}

// The offsets for the element class of an answer, looked up by field name once per class (a
// component answers with one class). Entries are immutable and never freed, so readers need no
// lock; two threads missing at once both add an entry, which is harmless.
const WordOffsets& CachedOffsetsOf(MonoClass* klass) {
    struct Entry {
        MonoClass* klass;
        WordOffsets offsets;
        const Entry* next;
    };
    static std::atomic<const Entry*> entries{nullptr};
    const Entry* head = entries.load(std::memory_order_acquire);
    for (const Entry* e = head; e != nullptr; e = e->next) {
        if (e->klass == klass) {
            return e->offsets;
        }
    }
    auto* added = new Entry{klass, OffsetsOf(klass), head};
    while (!entries.compare_exchange_weak(added->next, added, std::memory_order_release,
                                          std::memory_order_acquire)) {
    }
    return added->offsets;
}

// Writes the array's length to `*count`, after reading it as the capacity of `guids`, and copies
// at most that many identifiers.
void CopyOut(Call& call, MonoArray* selected, Orvix::ZetGuid* guids, unsigned int* count) {
    if (selected == nullptr) {
        ThrowNullReference();
    }
    const unsigned int capacity = *count;
    // A managed array's length fits in 32 bits.
    const auto length = static_cast<unsigned int>(Orvix::Runtime::ArrayLength(selected));
    *count = length;
    if (guids == nullptr) {
        return;
    }
    const unsigned int copied = std::min(capacity, length);
    if (copied == 0) {
        return;
    }
    const WordOffsets& offsets = CachedOffsetsOf(Orvix::Runtime::ElementClass(selected));
    // Inside the region nothing moves. At a safepoint the array stays put (this frame holds it,
    // and the collector pins what a frame holds), but its elements may move, so every block
    // reads the slots afresh.
    for (unsigned int start = 0; start < copied; start += kCopyBlock) {
        if (start != 0) {
            call.Region().Safepoint();
        }
        MonoObject* const* elements = Orvix::Runtime::ObjectSlots(selected);
        const unsigned int end = std::min(copied, start + kCopyBlock);
        for (unsigned int i = start; i < end; ++i) {
            const auto* element = reinterpret_cast<const unsigned char*>(elements[i]);
            if (element == nullptr) {
                ThrowNullReference();
            }
            if (offsets.contiguous) {
                std::memcpy(guids[i].value, element + offsets.at[0], sizeof guids[i].value);
            } else {
                for (int word = 0; word < 4; ++word) {
                    std::memcpy(&guids[i].value[word], element + offsets.at[word],
                                sizeof(uint32_t));
                }
            }
        }
    }
}

}  // namespace

ILBridge_CameraSelectionDialog::ILBridge_CameraSelectionDialog() {
    const Call call;
    m_dialog = NewObject(call->klass, call->construct);
}

void ILBridge_CameraSelectionDialog::ShowModal(bool* confirmed, Orvix::ZetGuid* guids,
                                               unsigned int* count) {
    if (confirmed == nullptr || count == nullptr) {
        throw std::invalid_argument("CameraSelectionDlg::ShowModal: null flag or count pointer");
    }
    Call call;
    *confirmed = Invoke(call->showModal, *m_dialog) != 0;
    if (*confirmed) {
        CopyOut(call, Invoke(call->selectedCameraGuids, *m_dialog), guids, count);
    }
}

void ILBridge_CameraSelectionDialog::GetSelectedCameraGuids(Orvix::ZetGuid* guids,
                                                            unsigned int* count) {
    if (count == nullptr) {
        throw std::invalid_argument(
            "CameraSelectionDlg::GetSelectedCameraGuids: null count pointer");
    }
    Call call;
    CopyOut(call, Invoke(call->selectedCameraGuids, *m_dialog), guids, count);
}

void ILBridge_CameraSelectionDialog::SetTitle(std::u16string_view title) {
    const Call call;
    Invoke(call->setTitle, *m_dialog, NewString(title));
}

void ILBridge_CameraSelectionDialog::SetCameras(std::u16string_view lines) {
    const auto& cameras = AttachAndLookUp<SelectionDialogCameras>();
    const Call call;
    Invoke(cameras.setCameras, *m_dialog, NewString(lines));
}

}  // namespace Orvix::Bridge
