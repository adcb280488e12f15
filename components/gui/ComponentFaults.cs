using System;
using System.Collections.Generic;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Lets callers make chosen members throw, to exercise the host's handling of
    /// managed exceptions. A fault stays armed until disarmed or cleared.
    /// </summary>
    public static class ComponentFaults
    {
        private static readonly object sync = new object();
        private static readonly HashSet<string> armed = new HashSet<string>(StringComparer.Ordinal);

        public static void Arm(string member)
        {
            if (member == null)
            {
                throw new ArgumentNullException("member");
            }
            lock (sync)
            {
                armed.Add(member);
            }
        }

        public static void Disarm(string member)
        {
            if (member == null)
            {
                return;
            }
            lock (sync)
            {
                armed.Remove(member);
            }
        }

        public static void Clear()
        {
            lock (sync)
            {
                armed.Clear();
            }
        }

        internal static void Check(string member)
        {
            bool hit;
            lock (sync)
            {
                hit = armed.Contains(member);
            }
            if (hit)
            {
                throw new InvalidOperationException("scripted fault in " + member);
            }
        }
    }
}
