// Test builds only (ORVIX_TEST_HOOKS): the installed module carries none of this.
#if ORVIX_TEST_HOOKS
using System;
using System.Collections.Generic;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Queue of pre-decided outcomes for CameraSelectionDialog.ShowModal, so the
    /// selection path can be driven without a person at the console.
    /// </summary>
    public static class SelectionScript
    {
        internal sealed class Outcome
        {
            public readonly bool Confirmed;
            public readonly ManagedZetGuid[] Ids;
            // Every camera discovery lists, found when the session starts.
            public readonly bool AllListed;

            public Outcome(bool confirmed, ManagedZetGuid[] ids, bool allListed = false)
            {
                Confirmed = confirmed;
                Ids = ids;
                AllListed = allListed;
            }
        }

        private static readonly object sync = new object();
        private static readonly Queue<Outcome> queue = new Queue<Outcome>();
        // Answers every call once the queue is empty, with identifiers made afresh each time.
        private static int standingCount = -1;

        public static int Pending
        {
            get { lock (sync) { return queue.Count; } }
        }

        public static void Cancel()
        {
            Enqueue(new Outcome(false, null));
        }

        // The reference is kept as-is: callers may hand in nulls on purpose.
        public static void Confirm(ManagedZetGuid[] ids)
        {
            Enqueue(new Outcome(true, ids));
        }

        public static void ConfirmAllListed()
        {
            Enqueue(new Outcome(true, null, true));
        }

        public static void ConfirmGenerated(int count)
        {
            Enqueue(new Outcome(true, Generate(count)));
        }

        public static void ConfirmGeneratedAlways(int count)
        {
            if (count < 0)
            {
                throw new ArgumentOutOfRangeException("count");
            }
            lock (sync)
            {
                standingCount = count;
            }
        }

        public static void ConfirmWithNullEntry(int count, int nullIndex)
        {
            if (nullIndex < 0 || nullIndex >= count)
            {
                throw new ArgumentOutOfRangeException("nullIndex");
            }
            ManagedZetGuid[] ids = Generate(count);
            ids[nullIndex] = null;
            Enqueue(new Outcome(true, ids));
        }

        public static void ConfirmNull()
        {
            Enqueue(new Outcome(true, null));
        }

        public static void Clear()
        {
            lock (sync)
            {
                queue.Clear();
                standingCount = -1;
            }
        }

        internal static bool TryTake(out Outcome outcome)
        {
            int standing;
            lock (sync)
            {
                if (queue.Count != 0)
                {
                    outcome = queue.Dequeue();
                    return true;
                }
                standing = standingCount;
            }
            outcome = standing < 0 ? null : new Outcome(true, Generate(standing));
            return outcome != null;
        }

        // Deterministic so a receiver can verify every element independently.
        internal static ManagedZetGuid[] Generate(int count)
        {
            if (count < 0)
            {
                throw new ArgumentOutOfRangeException("count");
            }
            var ids = new ManagedZetGuid[count];
            for (int i = 0; i < count; i++)
            {
                uint u = unchecked((uint)i);
                ids[i] = new ManagedZetGuid(u, u ^ 0x5a5a5a5au, unchecked(u * 2654435761u), ~u);
            }
            return ids;
        }

        private static void Enqueue(Outcome outcome)
        {
            lock (sync)
            {
                queue.Enqueue(outcome);
            }
        }
    }
}
#endif
