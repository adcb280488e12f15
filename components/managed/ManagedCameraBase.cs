using System;

namespace OrvixManaged
{
    /// <summary>
    /// Thin handle to a native camera owned by the host; the wrapper never frees it.
    /// </summary>
    public abstract class ManagedCameraBase
    {
        private IntPtr camera = IntPtr.Zero;

        protected ManagedCameraBase()
        {
        }

        // Non-virtual on purpose: hosts bind through this exact method.
        public void SetCamera(IntPtr address)
        {
            camera = address;
        }

        public IntPtr Camera
        {
            get { return camera; }
        }
    }
}
