using System.Globalization;

namespace OrvixManaged
{
    // A class rather than a struct so arrays of it can carry null entries.
    public class ManagedZetGuid
    {
        public uint value0;
        public uint value1;
        public uint value2;
        public uint value3;

        public ManagedZetGuid()
        {
        }

        public ManagedZetGuid(uint value0, uint value1, uint value2, uint value3)
        {
            this.value0 = value0;
            this.value1 = value1;
            this.value2 = value2;
            this.value3 = value3;
        }

        // The camera library's text form: "01234567-89ab-cdef-0011-223344556677".
        public override string ToString()
        {
            string middle = Hex(value1) + Hex(value2);
            return Hex(value0) + "-" + middle.Substring(0, 4) + "-" + middle.Substring(4, 4) + "-" +
                   middle.Substring(8, 4) + "-" + middle.Substring(12, 4) + Hex(value3);
        }

        private static string Hex(uint value)
        {
            return value.ToString("x8", CultureInfo.InvariantCulture);
        }
    }
}
