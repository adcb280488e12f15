using System;
using System.Runtime.InteropServices;
using System.Text;

namespace OrvixManaged
{
    // The entry's calls for a generic feature panel: the tree, invalidation, settings files and
    // user sets, each answered as text of one item a line.
    internal static partial class CameraEntry
    {
        private delegate int TextCall(byte[] buffer, int bufferSize, out int needed, byte[] error,
                                      int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_ListFeatures")]
        private static extern int ListFeaturesNative(ulong token, byte[] buffer, int bufferSize,
                                                     out int needed, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_InvalidatedBy")]
        private static extern int InvalidatedByNative(ulong token, byte[] feature, byte[] buffer,
                                                      int bufferSize, out int needed, byte[] error,
                                                      int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_SaveSettings")]
        private static extern int SaveSettingsNative(ulong token, byte[] path, byte[] buffer,
                                                     int bufferSize, out int needed, byte[] error,
                                                     int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_LoadSettings")]
        private static extern int LoadSettingsNative(ulong token, byte[] path, byte[] buffer,
                                                     int bufferSize, out int needed, byte[] error,
                                                     int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_BoundLive")]
        private static extern int BoundLiveNative(ulong token, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_Reconnect")]
        private static extern int ReconnectNative(ulong token, byte[] buffer, int bufferSize,
                                                  out int needed, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_ListUserSets")]
        private static extern int ListUserSetsNative(ulong token, byte[] buffer, int bufferSize,
                                                     out int needed, byte[] error, int errorSize);

        [DllImport(Library, EntryPoint = "OrvixCamera_UserSet")]
        private static extern int UserSetNative(ulong token, byte[] name, int save, byte[] error,
                                                int errorSize);

        internal static string ListFeatures(ulong token)
        {
            return Answer((byte[] b, int s, out int n, byte[] e, int es) =>
                ListFeaturesNative(token, b, s, out n, e, es));
        }

        internal static string InvalidatedBy(ulong token, string feature)
        {
            byte[] name = Name(feature);
            return Answer((byte[] b, int s, out int n, byte[] e, int es) =>
                InvalidatedByNative(token, name, b, s, out n, e, es));
        }

        internal static string SaveSettings(ulong token, string path)
        {
            byte[] file = Name(path);
            return Answer((byte[] b, int s, out int n, byte[] e, int es) =>
                SaveSettingsNative(token, file, b, s, out n, e, es));
        }

        internal static string LoadSettings(ulong token, string path)
        {
            byte[] file = Name(path);
            return Answer((byte[] b, int s, out int n, byte[] e, int es) =>
                LoadSettingsNative(token, file, b, s, out n, e, es));
        }

        internal static void RequireLive(ulong token)
        {
            var error = new byte[ErrorSize];
            Check(BoundLiveNative(token, error, error.Length), error);
        }

        internal static string Reconnect(ulong token)
        {
            return Answer((byte[] b, int s, out int n, byte[] e, int es) =>
                ReconnectNative(token, b, s, out n, e, es));
        }

        internal static string ListUserSets(ulong token)
        {
            return Answer((byte[] b, int s, out int n, byte[] e, int es) =>
                ListUserSetsNative(token, b, s, out n, e, es));
        }

        internal static void UserSet(ulong token, string name, bool save)
        {
            var error = new byte[ErrorSize];
            Check(UserSetNative(token, Name(name), save ? 1 : 0, error, error.Length), error);
        }

        // The whole text, asked for again with a buffer of the size the entry says it needs. The
        // call is made again, so a list that grew meanwhile is asked for once more.
        private static string Answer(TextCall call)
        {
            var error = new byte[ErrorSize];
            int size = 16384;
            while (true)
            {
                var buffer = new byte[size];
                int needed;
                Check(call(buffer, buffer.Length, out needed, error, error.Length), error);
                if (needed <= buffer.Length)
                {
                    return Utf8(buffer);
                }
                size = needed;
            }
        }
    }
}
