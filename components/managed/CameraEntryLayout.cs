using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;

namespace OrvixManaged
{
    /// <summary>
    /// The native entry's C structs (OrvixCameraEntry.h) as this module copies them, and the
    /// check of those copies against the layout the entry was compiled with: each struct's size,
    /// and each field's offset and size. A copy that differed would have the runtime read or write
    /// past the struct, so the module then refuses every call into the entry, naming the struct
    /// and field.
    /// </summary>
    internal static class StructLayouts
    {
        // OrvixCamera_Layout: `field` -1 for the struct itself; 0, or -1 for none there.
        internal delegate int NativeLayout(int which, int field, out int offset, out int size,
                                           byte[] name, int nameSize);

        internal sealed class Copy
        {
            internal readonly int Which;
            internal readonly Type Type;
            // The copy's fields in the C struct's order.
            internal readonly string[] Fields;

            internal Copy(int which, Type type, params string[] fields)
            {
                Which = which;
                Type = type;
                Fields = fields;
            }
        }

        private const BindingFlags Instance =
            BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;

        // The numbers are OrvixLayoutStruct's.
        internal static readonly Copy[] Copies =
        {
            new Copy(0, typeof(CameraEntry.FrameInfo), "Size", "Width", "Height", "FrameId",
                     "Timestamp", "Skipped", "Complete", "PixelFormat"),
            new Copy(1, typeof(CameraEntry.StatisticsInfo), "FramesReceived", "BytesReceived",
                     "FramesIncomplete", "Underruns", "FramesDropped", "PacketsResent",
                     "PacketsMissing", "HasPacketCounts"),
            new Copy(2, typeof(CameraEntry.ViewRegion), "X", "Y", "Width", "Height", "TargetWidth",
                     "TargetHeight", "Flags"),
            new Copy(3, typeof(CameraEntry.PixelValue), "Count", "Bits", "Values", "Channels"),
            new Copy(4, typeof(CameraEntry.Histogram), "Count", "Bits", "Channels", "Bins", "Under",
                     "Over"),
        };

        // The first difference between the copies and what `native` reports, in words; null
        // when there is none.
        internal static string FirstMismatch(Copy[] copies, NativeLayout native)
        {
            var name = new byte[128];
            foreach (Copy copy in copies)
            {
                string copyName = copy.Type.Name;
                int offset, size;
                Array.Clear(name, 0, name.Length);
                if (native(copy.Which, -1, out offset, out size, name, name.Length) != 0)
                {
                    return "the entry has no struct number " + copy.Which + " for " + copyName;
                }
                string structName = CameraEntry.Utf8(name);
                int structSize = size;
                int declared = copy.Type.GetFields(Instance).Length;
                if (declared != copy.Fields.Length)
                {
                    return copyName + " has " + declared + " fields, of which its check lists "
                           + copy.Fields.Length;
                }
                int nativeCount = Count(copy, native);
                if (nativeCount != copy.Fields.Length)
                {
                    string first;
                    if (nativeCount > copy.Fields.Length)
                    {
                        Array.Clear(name, 0, name.Length);
                        native(copy.Which, copy.Fields.Length, out offset, out size, name, name.Length);
                        first = structName + "." + CameraEntry.Utf8(name) + " has no counterpart in "
                                + copyName;
                    }
                    else
                    {
                        first = copyName + "." + copy.Fields[nativeCount] + " has none in "
                                + structName;
                    }
                    return structName + " has " + nativeCount + " fields in the entry, " + copyName
                           + " " + copy.Fields.Length + " here: " + first;
                }
                for (int i = 0; i < nativeCount; ++i)
                {
                    Array.Clear(name, 0, name.Length);
                    native(copy.Which, i, out offset, out size, name, name.Length);
                    string fieldName = structName + "." + CameraEntry.Utf8(name);
                    FieldInfo field = copy.Type.GetField(copy.Fields[i], Instance);
                    if (field == null)
                    {
                        return fieldName + ": " + copyName + " has no field " + copy.Fields[i];
                    }
                    int copyOffset = Marshal.OffsetOf(copy.Type, field.Name).ToInt32();
                    int copyFieldSize = MarshalledSize(field);
                    if (offset != copyOffset || size != copyFieldSize)
                    {
                        return fieldName + " is at offset " + offset + " and " + size
                               + " bytes in the entry, " + copyName + "." + field.Name + " at "
                               + copyOffset + " and " + copyFieldSize + " bytes here";
                    }
                }
                // Fields alike, sizes apart: the padding at the end differs.
                int copySize = Marshal.SizeOf(copy.Type);
                if (structSize != copySize)
                {
                    return structName + " is " + structSize + " bytes in the entry, " + copyName
                           + " " + copySize + " here";
                }
            }
            return null;
        }

        private static int Count(Copy copy, NativeLayout native)
        {
            var name = new byte[1];
            int count = 0;
            int offset, size;
            while (count < 4096 && native(copy.Which, count, out offset, out size, name, 0) == 0)
            {
                ++count;
            }
            return count;
        }

        // The bytes a field takes marshalled: an inline array's SizeConst elements, or the value.
        private static int MarshalledSize(FieldInfo field)
        {
            var marshal = (MarshalAsAttribute)Attribute.GetCustomAttribute(
                field, typeof(MarshalAsAttribute));
            if (marshal != null && marshal.Value == UnmanagedType.ByValArray)
            {
                return marshal.SizeConst * Marshal.SizeOf(field.FieldType.GetElementType());
            }
            return Marshal.SizeOf(field.FieldType);
        }
    }

    internal static partial class CameraEntry
    {
        [DllImport(Library, EntryPoint = "OrvixCamera_Layout")]
        private static extern int LayoutNative(int which, int field, out int offset, out int size,
                                               byte[] name, int nameSize);

        // What the copies are checked against: the entry (the tests' hooks may put another in).
        private static StructLayouts.NativeLayout layoutSource = LayoutNative;
        // null until checked; "" when the copies match.
        private static string layoutFault;

        // Checks the struct copies against the entry once, and refuses every call after a
        // mismatch, whatever the call: no struct of the wrong size ever crosses.
        internal static void EnsureLayout()
        {
            string fault = Volatile.Read(ref layoutFault);
            if (fault == null)
            {
                fault = LayoutFault(StructLayouts.Copies, Volatile.Read(ref layoutSource));
                Volatile.Write(ref layoutFault, fault);
            }
            if (fault.Length != 0)
            {
                throw new InvalidOperationException(fault);
            }
        }

        // "" when the copies match what `native` reports, otherwise the error's text. An entry
        // too old to tell its layout is a mismatch too.
        internal static string LayoutFault(StructLayouts.Copy[] copies, StructLayouts.NativeLayout native)
        {
            string mismatch;
            try
            {
                mismatch = StructLayouts.FirstMismatch(copies, native);
            }
            catch (EntryPointNotFoundException)
            {
                mismatch = "the entry does not tell its structs' layout";
            }
            return mismatch == null
                ? ""
                : "OrvixGUI: the camera library's native entry " + Library
                  + " and the managed camera module lay out a struct differently (they come from"
                  + " different builds): " + mismatch;
        }

#if ORVIX_TEST_HOOKS
        internal static StructLayouts.NativeLayout EntryLayout
        {
            get { return LayoutNative; }
        }

        // Checks against `source` from the next call on, as if the module had just loaded.
        internal static void UseLayoutSource(StructLayouts.NativeLayout source)
        {
            Volatile.Write(ref layoutSource, source);
            Volatile.Write(ref layoutFault, null);
        }
#endif
    }
}
