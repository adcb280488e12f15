// Test builds only (ORVIX_TEST_HOOKS): the installed module carries none of this.
#if ORVIX_TEST_HOOKS
using System.Runtime.InteropServices;

namespace OrvixManaged
{
    /// <summary>
    /// The check of the entry's struct layout, for the tests: against the entry as it is, and
    /// against the entry's answers or a copy made wrong on purpose.
    /// </summary>
    public static class EntryLayoutHooks
    {
        // "" when this module's copies match the entry; otherwise the error it raises.
        public static string AgainstEntry()
        {
            return CameraEntry.LayoutFault(StructLayouts.Copies, CameraEntry.EntryLayout);
        }

        // Against the entry's answers with one made wrong: struct `which`'s field `field` (-1 for
        // the struct) moved by `offsetDelta` bytes and grown by `sizeDelta`, and the struct given
        // `countDelta` fields more (+1, after its last) or fewer (-1, its last).
        public static string AgainstAlteredEntry(int which, int field, int offsetDelta,
                                                 int sizeDelta, int countDelta)
        {
            var altered = new AlteredEntry(which, field, offsetDelta, sizeDelta, countDelta);
            return CameraEntry.LayoutFault(StructLayouts.Copies, altered.Layout);
        }

        // A copy of OrvixFrameInfo whose pixel format is 4 bytes short: its size is the entry's
        // (padding takes the difference), its field's is not.
        public static string OfShortPixelFormatCopy()
        {
            var copies = new[]
            {
                new StructLayouts.Copy(0, typeof(ShortFrameInfo), "Size", "Width", "Height",
                                       "FrameId", "Timestamp", "Skipped", "Complete", "PixelFormat"),
            };
            return CameraEntry.LayoutFault(copies, CameraEntry.EntryLayout);
        }

        // From the module's next call into the entry on, it checks against the altered answers
        // (as AgainstAlteredEntry), until RestoreEntry.
        public static void AlterEntry(int which, int field, int offsetDelta, int sizeDelta,
                                      int countDelta)
        {
            var altered = new AlteredEntry(which, field, offsetDelta, sizeDelta, countDelta);
            CameraEntry.UseLayoutSource(altered.Layout);
        }

        public static void RestoreEntry()
        {
            CameraEntry.UseLayoutSource(CameraEntry.EntryLayout);
        }

        [StructLayout(LayoutKind.Sequential)]
        private struct ShortFrameInfo
        {
            public long Size;
            public uint Width;
            public uint Height;
            public ulong FrameId;
            public ulong Timestamp;
            public ulong Skipped;
            public int Complete;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 32)]
            public byte[] PixelFormat;
        }

        private sealed class AlteredEntry
        {
            private readonly int which, field, offsetDelta, sizeDelta, countDelta;

            internal AlteredEntry(int which, int field, int offsetDelta, int sizeDelta,
                                  int countDelta)
            {
                this.which = which;
                this.field = field;
                this.offsetDelta = offsetDelta;
                this.sizeDelta = sizeDelta;
                this.countDelta = countDelta;
            }

            internal int Layout(int asked, int askedField, out int offset, out int size,
                                byte[] name, int nameSize)
            {
                StructLayouts.NativeLayout entry = CameraEntry.EntryLayout;
                int status = entry(asked, askedField, out offset, out size, name, nameSize);
                if (asked != which)
                {
                    return status;
                }
                if (askedField >= 0 && countDelta != 0)
                {
                    int unused;
                    bool next = entry(asked, askedField + 1, out unused, out unused, null, 0) == 0;
                    if (countDelta < 0 && status == 0 && !next)
                    {
                        return -1;
                    }
                    if (countDelta > 0 && status != 0)
                    {
                        bool last = entry(asked, askedField - 1, out offset, out size, name,
                                          nameSize) == 0;
                        if (!last || askedField < 1)
                        {
                            return status;
                        }
                        offset += size;
                        return 0;
                    }
                }
                if (status == 0 && askedField == field)
                {
                    offset += offsetDelta;
                    size += sizeDelta;
                }
                return status;
            }
        }
    }
}
#endif
