using System;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvixManaged
{
    /// <summary>The entry's discovery with states, its polled watch and FORCEIP.</summary>
    internal static partial class CameraEntry
    {
        [DllImport(Library, EntryPoint = "OrvixCamera_DiscoverStates")]
        private static extern int DiscoverStatesNative(byte[] buffer, int bufferSize, out int needed,
                                                       byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_WatchStart")]
        private static extern int WatchStartNative(int periodMs, out ulong watch, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_WatchNext")]
        private static extern int WatchNextNative(ulong watch, int timeoutMs, byte[] buffer, int bufferSize,
                                                  out int needed, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_WatchStop")]
        private static extern void WatchStopNative(ulong watch);

        [DllImport(Library, EntryPoint = "OrvixCamera_ForceAddress")]
        private static extern int ForceAddressNative(byte[] interfaceName, byte[] interfaceAddress, byte[] mac,
                                                     byte[] address, byte[] mask, byte[] gateway,
                                                     byte[] error, int errorSize);

        // One line a camera, with its state; blocks for about a second.
        internal static string DiscoverStates()
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            int size = 16384;
            while (true)
            {
                var buffer = new byte[size];
                int needed;
                Check(DiscoverStatesNative(buffer, buffer.Length, out needed, error, error.Length), error);
                if (needed <= buffer.Length)
                {
                    return Utf8(buffer);
                }
                size = needed;
            }
        }

        internal static ulong WatchStart(int periodMs)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            ulong watch;
            Check(WatchStartNative(periodMs, out watch, error, error.Length), error);
            return watch;
        }

        // The next report, or an empty text when none came within the time.
        internal static string WatchNext(ulong watch, int timeoutMs)
        {
            var error = new byte[ErrorSize];
            int size = 4096;
            while (true)
            {
                var buffer = new byte[size];
                int needed;
                Check(WatchNextNative(watch, timeoutMs, buffer, buffer.Length, out needed, error, error.Length), error);
                if (needed <= buffer.Length)
                {
                    return Utf8(buffer);
                }
                size = needed;
            }
        }

        internal static void WatchStop(ulong watch)
        {
            WatchStopNative(watch);
        }

        internal static void ForceAddress(string interfaceName, string interfaceAddress, string mac,
                                          string address, string mask, string gateway)
        {
            EnsureLayout();
            var error = new byte[ErrorSize];
            Check(ForceAddressNative(Name(interfaceName), Name(interfaceAddress), Name(mac), Name(address),
                                     Name(mask), Name(gateway), error, error.Length), error);
        }
    }
}
