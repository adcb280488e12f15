// Test builds only (ORVIX_TEST_HOOKS): the installed module carries none of this.
#if ORVIX_TEST_HOOKS
using System;
using System.Collections.Generic;
using System.Reflection;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Lets callers make chosen members throw, to exercise the host's handling of
    /// managed exceptions. A fault stays armed until disarmed or cleared.
    /// </summary>
    public static class ComponentFaults
    {
        private static readonly object sync = new object();
        private static readonly Dictionary<string, Func<Exception>> armed =
            new Dictionary<string, Func<Exception>>(StringComparer.Ordinal);

        public sealed class NestedFault : Exception
        {
            public NestedFault(string message) : base(message) { }
        }

        public sealed class UnreadableFault : Exception
        {
            public override string Message
            {
                get { throw new NotSupportedException("no message to read"); }
            }
        }

        public static void Arm(string member)
        {
            ArmWith(member, "plain", "scripted fault in " + member);
        }

        // Kinds: "plain", "nested", "generic", "wrapped" (a target invocation wrapping the
        // fault), "typeinit" (a type initializer's failure wrapping it), "unreadable" (a fault
        // whose Message throws).
        public static void ArmWith(string member, string kind, string message)
        {
            if (member == null)
            {
                throw new ArgumentNullException("member");
            }
            Func<Exception> make;
            switch (kind)
            {
                case "plain": make = () => new InvalidOperationException(message); break;
                case "nested": make = () => new NestedFault(message); break;
                case "generic": make = () => new GenericFault<int>(message); break;
                case "wrapped":
                    make = () => new TargetInvocationException(new InvalidOperationException(message));
                    break;
                case "typeinit":
                    make = () => new TypeInitializationException(
                        "OrvixManaged.Gui.Broken", new ArgumentException(message));
                    break;
                case "unreadable": make = () => new UnreadableFault(); break;
                default: throw new ArgumentOutOfRangeException("kind", kind, "unknown fault kind");
            }
            lock (sync)
            {
                armed[member] = make;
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
            Func<Exception> make;
            lock (sync)
            {
                armed.TryGetValue(member, out make);
            }
            if (make != null)
            {
                throw make();
            }
        }
    }

    public sealed class GenericFault<T> : Exception
    {
        public GenericFault(string message) : base(message) { }
    }
}
#endif
