using System;
using System.Runtime.InteropServices;

namespace Orvix_ILBridge
{
    // Managed values made on the managed side. The runtime's native entry points for these do not
    // switch the calling thread into the state allocation needs, and abort the process when the
    // allocation starts a collection.
    static class ManagedValues
    {
        static string CopyText(IntPtr text, int length)
        {
            return Marshal.PtrToStringUni(text, length);
        }

        // What the runtime raises for a member call on null.
        static Exception NullReference()
        {
            return new NullReferenceException();
        }
    }
}
