using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Where toolkit and drawing objects may be made, used and freed: the window thread only,
    /// since libgdiplus is not safe from two threads and an object left to the finalizer is
    /// freed on the finalizer's. Checking builds (the tests', and Debug) note every place reached
    /// from another thread, naming that thread; other builds compile the checks away.
    /// </summary>
    internal static class WindowThread
    {
        private const int Kept = 32;
        private static readonly object sync = new object();
        private static readonly List<string> violations = new List<string>();

        [Conditional("ORVIX_THREAD_CHECKS")]
        public static void Require(string what)
        {
            if (UiThread.OnWindowThread)
            {
                return;
            }
            Thread thread = Thread.CurrentThread;
            string line = what + " on thread '" + (thread.Name ?? "(unnamed)") + "' (" +
                thread.ManagedThreadId.ToString(CultureInfo.InvariantCulture) + "), not the window thread";
            lock (sync)
            {
                if (violations.Count < Kept)
                {
                    violations.Add(line);
                }
            }
        }

        // The toolkit's form leaves the graphics it measured its font with (at construction and
        // at its first showing) to the finalizer, whose thread would then free them beside this
        // one, in the drawing library and on the X connection. Posted once a form was made: they
        // are collected and finalized while this thread waits. No finalizer of this module waits
        // for this thread.
        public static void CollectToolkitLeftovers()
        {
            Require("the toolkit's leftovers");
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        // Everything noted so far, a line each; empty when every check held.
        public static string Violations
        {
            get
            {
                lock (sync)
                {
                    return string.Join("\n", violations);
                }
            }
        }
    }
}
