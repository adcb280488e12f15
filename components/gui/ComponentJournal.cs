// Test builds only (ORVIX_TEST_HOOKS): the installed module carries none of this.
#if ORVIX_TEST_HOOKS
using System.Collections.Generic;
using System.IO;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// In-memory record of every call that reached the dialogs, so callers can
    /// verify what crossed the native/managed boundary.
    /// </summary>
    public static class ComponentJournal
    {
        private static readonly object sync = new object();
        private static readonly List<string> entries = new List<string>();
        private static TextWriter echo;
        private static string lastTitle;

        public static TextWriter Echo
        {
            get { lock (sync) { return echo; } }
            set { lock (sync) { echo = value; } }
        }

        // The last title any dialog received, kept whole so that callers can compare code units.
        public static string LastTitle
        {
            get { lock (sync) { return lastTitle; } }
        }

        internal static void RecordTitle(string entry, string title)
        {
            lock (sync)
            {
                lastTitle = title;
            }
            Record(entry);
        }

        public static int Count
        {
            get { lock (sync) { return entries.Count; } }
        }

        public static void Record(string entry)
        {
            lock (sync)
            {
                entries.Add(entry);
                if (echo != null)
                {
                    // Echo under the lock so concurrent entries keep their order.
                    echo.WriteLine(entry);
                    echo.Flush();
                }
            }
        }

        public static string[] Take()
        {
            lock (sync)
            {
                string[] result = entries.ToArray();
                entries.Clear();
                return result;
            }
        }
    }
}
#endif
