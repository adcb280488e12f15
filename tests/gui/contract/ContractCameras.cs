// A managed camera module with only the members the components' contract lists, for a test that
// the library needs nothing more of it. Same assembly name and version as the real module.
using System;
using System.Reflection;

namespace OrvixManaged
{
    public abstract class ManagedCameraBase
    {
        public void SetCamera(IntPtr address)
        {
            string bound = address == IntPtr.Zero ? " null" : " bound";
            Console.Out.WriteLine("SetCamera " + GetType().Name + bound);
            Console.Out.Flush();
        }
    }

    public class ManagedCamera : ManagedCameraBase
    {
        public ManagedCamera()
        {
        }
    }

    public class ManagedGigECamera : ManagedCameraBase
    {
        public ManagedGigECamera()
        {
        }
    }

    public class ManagedZetGuid
    {
        public uint value0;
        public uint value1;
        public uint value2;
        public uint value3;
    }
}
